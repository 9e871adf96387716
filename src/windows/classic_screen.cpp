#include "classic_screen.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "code_page_437.h"
#include "screen_cells.h"

namespace fichas {
namespace {

// Code page 437 text as UTF-16, each line end as CR LF.
std::wstring utf16_of_cp437(std::string_view cp437_bytes) {
    std::wstring text;
    text.reserve(cp437_bytes.size() + cp437_bytes.size() / 16);
    for (const char byte : cp437_bytes) {
        if (byte == '\n') {
            text += L'\r';
        }
        text += static_cast<wchar_t>(character_of_cp437(static_cast<unsigned char>(byte)));
    }
    return text;
}

// The rows a text of `runs` takes, its last line included.
int rows_of(const std::vector<TextRun>& runs) {
    int rows = 1;
    for (const TextRun& run : runs) {
        rows += static_cast<int>(std::count(run.text.begin(), run.text.end(), '\n'));
    }
    return rows;
}

// Blanks `rows` whole rows of a buffer of `columns` by `buffer_rows` from
// `top`, in `attribute`.
void blank_rows(HANDLE output, int columns, int buffer_rows, Attribute attribute, int top,
                int rows) {
    const int first = std::max(top, 0);
    const int last = std::min(top + rows, buffer_rows);
    if (first >= last) {
        return;
    }
    const DWORD cells = static_cast<DWORD>(columns) * static_cast<DWORD>(last - first);
    const COORD start{0, static_cast<SHORT>(first)};
    DWORD done = 0;
    FillConsoleOutputCharacterW(output, L' ', cells, start, &done);
    FillConsoleOutputAttribute(output, attribute, cells, start, &done);
}

// The cell in `row` and `column` of `screen`; beyond its cells, a blank as
// the buffer holds it where nothing was written.
ConsoleCell cell_at(const ScreenCells& screen, int row, int column, Attribute blank) {
    if (row >= screen.rows || column >= screen.columns) {
        return ConsoleCell{u' ', blank};
    }
    return screen.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(screen.columns) +
                        static_cast<std::size_t>(column)];
}

bool row_changed(const ScreenCells& before, const ScreenCells& after, int row, int columns,
                 Attribute blank) {
    for (int column = 0; column < columns; ++column) {
        if (cell_at(before, row, column, blank) != cell_at(after, row, column, blank)) {
            return true;
        }
    }
    return false;
}

}  // namespace

ClassicScreen::ClassicScreen() = default;
ClassicScreen::~ClassicScreen() = default;

void ClassicScreen::clear() {
    runs_.clear();
    cleared_ = true;
}

void ClassicScreen::set_attribute(Attribute word) {
    last_word_ = word;
    runs_.set_attribute(word);
}

void ClassicScreen::write(std::string_view bytes) { runs_.write(bytes); }

void ClassicScreen::send(void* output) {
    if (cleared_) {
        draw(output);
    } else {
        write_in_place(output);
    }
    runs_ = ScreenText();
    if (last_word_) {
        runs_.set_attribute(*last_word_);
        set_console_attribute(output, shown_attribute(*last_word_));
    }
    cleared_ = false;
}

// The drawing starts at the window's top row, as a terminal's clear puts
// it, or higher where the buffer ends below it too soon.
void ClassicScreen::draw(void* output) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output, &info)) {
        shown_.reset();
        return;
    }
    const int buffer_rows = info.dwSize.Y;
    const int top =
        std::max(0, std::min<int>(info.srWindow.Top, buffer_rows - rows_of(runs_.runs())));
    const Layout layout{top,
                        info.dwSize.X,
                        buffer_rows,
                        info.srWindow.Left,
                        info.srWindow.Top,
                        info.srWindow.Right,
                        info.srWindow.Bottom,
                        info.dwCursorPosition.X,
                        info.dwCursorPosition.Y,
                        info.wAttributes};
    lay_out_cells(runs_.runs(), info.dwSize.X, buffer_rows - top, info.wAttributes, next_);
    // Below the window and the last drawing, the buffer's rows are unknown.
    const int known_rows = std::max(info.srWindow.Bottom - info.srWindow.Top + 1, drawn_.rows);
    const bool whole = shown_ != layout || next_.rows > known_rows;
    if (whole) {
        draw_whole(output, layout);
    } else {
        draw_changes(output, layout);
    }
    const COORD cursor{static_cast<SHORT>(next_.cursor_column),
                       static_cast<SHORT>(top + next_.cursor_row)};
    if (whole || cursor.X != info.dwCursorPosition.X || cursor.Y != info.dwCursorPosition.Y) {
        SetConsoleCursorPosition(output, cursor);
    }
    shown_ = layout;
    shown_->cursor_column = cursor.X;
    shown_->cursor_row = cursor.Y;
    std::swap(drawn_, next_);
    drawn_top_ = top;
}

void ClassicScreen::draw_whole(void* output, const Layout& layout) {
    const int rows = std::max(layout.window_bottom - layout.window_top + 1, next_.rows);
    if (drawn_top_ < layout.top || drawn_top_ + drawn_.rows > layout.top + rows) {
        blank_rows(output, layout.buffer_columns, layout.buffer_rows, layout.blank, drawn_top_,
                   drawn_.rows);
    }
    blank_rows(output, layout.buffer_columns, layout.buffer_rows, layout.blank, layout.top, rows);
    write_rows(output, layout, 0, next_.rows - 1, next_.columns);
}

// The console shows the last drawing at the same place: the rows from the
// first that differs to the last, as wide as the wider drawing, and blanks
// below where the last drawing was longer.
void ClassicScreen::draw_changes(void* output, const Layout& layout) {
    const int columns = std::max(drawn_.columns, next_.columns);
    int first = 0;
    while (first < next_.rows && !row_changed(drawn_, next_, first, columns, layout.blank)) {
        ++first;
    }
    int last = next_.rows - 1;
    while (last > first && !row_changed(drawn_, next_, last, columns, layout.blank)) {
        --last;
    }
    write_rows(output, layout, first, last, columns);
    blank_rows(output, layout.buffer_columns, layout.buffer_rows, layout.blank,
               layout.top + next_.rows, drawn_.rows - next_.rows);
}

// Rows `first` to `last` of the next drawing, `columns` wide, in one call.
void ClassicScreen::write_rows(void* output, const Layout& layout, int first, int last,
                               int columns) {
    if (first > last || columns <= 0) {
        return;
    }
    rectangle_.resize(static_cast<std::size_t>(columns) *
                      static_cast<std::size_t>(last - first + 1));
    auto cell = rectangle_.begin();
    for (int row = first; row <= last; ++row) {
        for (int column = 0; column < columns; ++column, ++cell) {
            const ConsoleCell shown = cell_at(next_, row, column, layout.blank);
            cell->Char.UnicodeChar = static_cast<WCHAR>(shown.character);
            cell->Attributes = shown.attribute;
        }
    }
    SMALL_RECT region{0, static_cast<SHORT>(layout.top + first), static_cast<SHORT>(columns - 1),
                      static_cast<SHORT>(layout.top + last)};
    WriteConsoleOutputW(output, rectangle_.data(),
                        COORD{static_cast<SHORT>(columns), static_cast<SHORT>(last - first + 1)},
                        COORD{0, 0}, &region);
}

// One call per run of one attribute.
void ClassicScreen::write_in_place(void* output) {
    for (const TextRun& run : runs_.runs()) {
        if (!run.text.empty()) {
            shown_.reset();  // the console's cells are no longer the last drawing's
        }
    }
    for (const TextRun& run : runs_.runs()) {
        if (run.text.empty()) {
            continue;
        }
        if (run.attribute) {
            set_console_attribute(output, shown_attribute(*run.attribute));
        }
        const std::wstring text = utf16_of_cp437(run.text);
        DWORD written = 0;
        WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

// A call to the console costs a round trip to it (to the Wine server under
// Wine): an attribute already set is not set again.
void ClassicScreen::set_console_attribute(void* output, Attribute shown) {
    if (console_attribute_ != shown) {
        SetConsoleTextAttribute(output, shown);
        console_attribute_ = shown;
    }
}

}  // namespace fichas
