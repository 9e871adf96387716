// A screen's text laid out as the character cells of a console buffer, as
// the classic console API takes them: one cell per column of each line,
// nothing wrapped.
#pragma once

#include <vector>

#include "screen_text.h"

namespace fichas {

struct ConsoleCell {
    char16_t character;
    Attribute attribute;
    bool operator==(const ConsoleCell&) const = default;
};

struct ScreenCells {
    int columns = 0;
    int rows = 0;
    std::vector<ConsoleCell> cells;  // row by row, columns * rows of them
    // Where the text ends: the cursor's place after it.
    int cursor_row = 0;
    int cursor_column = 0;
};

// `runs` from the top-left corner of a buffer of `buffer_columns` by
// `buffer_rows`: each line cut at the buffer's width, lines below its last
// row left out, and each "\n" ending a line. The cells are as wide as the
// longest line and as many as the lines up to the cursor's; the part of a
// row that no text reaches is blank in `blank`, and text written before any
// attribute was set takes `blank` too. Attributes are the words as shown
// (shown_attribute).
ScreenCells lay_out_cells(const std::vector<TextRun>& runs, int buffer_columns, int buffer_rows,
                          Attribute blank);
// The same into `screen`, whose buffer is reused.
void lay_out_cells(const std::vector<TextRun>& runs, int buffer_columns, int buffer_rows,
                   Attribute blank, ScreenCells& screen);

}  // namespace fichas
