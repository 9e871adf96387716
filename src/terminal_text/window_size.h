// A terminal window's size in character cells.
#pragma once

namespace fichas {

struct WindowSize {
    int rows;
    int columns;
};

}  // namespace fichas
