// A small model of a terminal's screen: what a program's bytes leave in
// each character cell, text and colours, as an xterm-like terminal shows
// it. It takes the control sequences the game sends (cursor moves, erases,
// colours, synchronized output, the cursor's visibility), line ends with
// the carriage return that a terminal driver adds, and characters of
// UTF-8, with xterm's deferred wrap: a character written in the last
// column leaves the cursor on it until the next character wraps.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fichas::testing {

// One character cell. Colours are SGR parameters: 30-37, 90-97 or 39 for
// the text, 40-47, 100-107 or 49 for the background; 39 and 49 are the
// terminal's own colours.
struct ModelCell {
    std::string character = " ";
    int foreground = 39;
    int background = 49;
    // Written by text since the cell was last erased.
    bool written = false;
    bool operator==(const ModelCell&) const = default;
};

class TerminalModel {
public:
    TerminalModel(int rows, int columns);

    void play(std::string_view bytes);
    // A new window size: the cells that still fit stay, as the cursor does.
    void resize(int rows, int columns);

    int rows() const { return static_cast<int>(cells_.size()); }
    int columns() const { return columns_; }
    const ModelCell& cell(int row, int column) const;
    // A row's text up to its last written cell.
    std::string row_text(int row) const;
    // The text of the rows from the top to the cursor's.
    std::vector<std::string> lines_to_cursor() const;
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    bool cursor_visible() const { return cursor_visible_; }

    void forget_counts() { scrolled_ = wrapped_ = 0; }
    int scrolled_lines() const { return scrolled_; }
    int wrapped_lines() const { return wrapped_; }

    // Every cell the same, text and colours, and the cursor in one place.
    bool same_screen(const TerminalModel& other) const;

private:
    void control(std::string_view parameters, char final_byte);
    void select_graphic_rendition(std::string_view parameters);
    void play_text(std::string_view text);
    void print(std::string character);
    void line_feed();
    void erase(int row, int from_column);
    std::vector<ModelCell> blank_row() const;
    ModelCell blank() const;

    int columns_;
    std::vector<std::vector<ModelCell>> cells_;
    int row_ = 0;
    int column_ = 0;
    bool wrap_pending_ = false;
    bool cursor_visible_ = true;
    int foreground_ = 39;
    int background_ = 49;
    bool reverse_ = false;
    int scrolled_ = 0;
    int wrapped_ = 0;
};

}  // namespace fichas::testing
