/*
 * Lays out a screen's runs as a grid of console cells. lines_of cuts the text into lines, and the
 * lines are trimmed to the buffer's rows. Each line's bytes then become cells in their run's shown
 * attribute, over a blank background.
 */
#include "screen_cells.h"

#include <algorithm>
#include <cstddef>

#include "code_page_437.h"

namespace fichas {

namespace {

int width_of(const TextLine& line) {
    std::size_t width = 0;
    for (const TextRun& run : line) {
        width += run.text.size();
    }
    return static_cast<int>(width);
}

}  // namespace

void lay_out_cells(const std::vector<TextRun>& runs, int buffer_columns, int buffer_rows,
                   Attribute blank, ScreenCells& screen) {
    std::vector<TextLine> lines = lines_of(runs, std::max(buffer_columns, 0));
    // At least one line stays, and lines_of always gives at least one, so lines.back() below is
    // valid.
    lines.resize(std::min(lines.size(), static_cast<std::size_t>(std::max(buffer_rows, 1))));
    screen.columns = 0;
    for (const TextLine& line : lines) {
        screen.columns = std::max(screen.columns, width_of(line));
    }
    screen.rows = static_cast<int>(lines.size());
    screen.cursor_row = screen.rows - 1;
    // A line that fills the buffer's width leaves the cursor on its last column.
    screen.cursor_column = std::min(width_of(lines.back()), std::max(buffer_columns - 1, 0));
    screen.cells.assign(static_cast<std::size_t>(screen.columns) * lines.size(),
                        ConsoleCell{u' ', shown_attribute(blank)});
    auto cell = screen.cells.begin();
    for (const TextLine& line : lines) {
        const auto row_end = cell + screen.columns;
        for (const TextRun& run : line) {
            // Text written with no attribute falls back to `blank`.
            const Attribute attribute = shown_attribute(run.attribute.value_or(blank));
            for (const char byte : run.text) {
                *cell++ =
                    ConsoleCell{character_of_cp437(static_cast<unsigned char>(byte)), attribute};
            }
        }
        // Rows shorter than the widest line keep the blank cells already assigned past their text.
        cell = row_end;
    }
}

ScreenCells lay_out_cells(const std::vector<TextRun>& runs, int buffer_columns, int buffer_rows,
                          Attribute blank) {
    ScreenCells screen;
    lay_out_cells(runs, buffer_columns, buffer_rows, blank, screen);
    return screen;
}

}  // namespace fichas
