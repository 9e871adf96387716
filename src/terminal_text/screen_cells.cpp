#include "screen_cells.h"

#include <algorithm>
#include <cstddef>

#include "code_page_437.h"

namespace fichas {

namespace {

// The cells of at most `rows` lines of `runs`, each cut at `columns`.
std::vector<std::vector<ConsoleCell>> cell_lines_of(const std::vector<TextRun>& runs, int columns,
                                                    int rows, Attribute blank) {
    std::vector<std::vector<ConsoleCell>> lines;
    for (const TextLine& line : lines_of(runs, columns)) {
        if (static_cast<int>(lines.size()) == rows) {
            break;
        }
        std::vector<ConsoleCell>& cells = lines.emplace_back();
        for (const TextRun& run : line) {
            const Attribute attribute = shown_attribute(run.attribute.value_or(blank));
            for (const char byte : run.text) {
                cells.push_back(
                    ConsoleCell{character_of_cp437(static_cast<unsigned char>(byte)), attribute});
            }
        }
    }
    return lines;
}

}  // namespace

ScreenCells lay_out_cells(const std::vector<TextRun>& runs, int buffer_columns, int buffer_rows,
                          Attribute blank) {
    const std::vector<std::vector<ConsoleCell>> lines =
        cell_lines_of(runs, std::max(buffer_columns, 0), std::max(buffer_rows, 1), blank);
    ScreenCells screen;
    for (const auto& line : lines) {
        screen.columns = std::max(screen.columns, static_cast<int>(line.size()));
    }
    screen.rows = static_cast<int>(lines.size());
    screen.cursor_row = screen.rows - 1;
    // A line that fills the buffer's width leaves the cursor on its last column.
    screen.cursor_column =
        std::min(static_cast<int>(lines.back().size()), std::max(buffer_columns - 1, 0));
    screen.cells.assign(static_cast<std::size_t>(screen.columns) * lines.size(),
                        ConsoleCell{u' ', shown_attribute(blank)});
    for (std::size_t row = 0; row < lines.size(); ++row) {
        std::copy(lines[row].begin(), lines[row].end(),
                  screen.cells.begin() + static_cast<std::ptrdiff_t>(row * screen.columns));
    }
    return screen;
}

}  // namespace fichas
