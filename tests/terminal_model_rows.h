// The rows a terminal model shows, as tests compare them.
#pragma once

#include <string>
#include <vector>

#include "terminal_model.h"

namespace fichas::testing {

// Each row's text, blanks at its end taken off.
inline std::vector<std::string> rows_of(const TerminalModel& screen) {
    std::vector<std::string> rows;
    for (int row = 0; row < screen.rows(); ++row) {
        const std::string text = screen.row_text(row);
        rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return rows;
}

}  // namespace fichas::testing
