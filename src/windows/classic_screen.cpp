#include "classic_screen.h"

#include <windows.h>

#include <algorithm>
#include <string>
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

// Blanks `rows` whole rows of the buffer from `top`, in `attribute`.
void blank_rows(HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& info, int top, int rows) {
    const int first = std::max(top, 0);
    const int last = std::min(top + rows, static_cast<int>(info.dwSize.Y));
    if (first >= last) {
        return;
    }
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(last - first);
    const COORD start{0, static_cast<SHORT>(first)};
    DWORD done = 0;
    FillConsoleOutputCharacterW(output, L' ', cells, start, &done);
    FillConsoleOutputAttribute(output, info.wAttributes, cells, start, &done);
}

void write_cells(HANDLE output, const ScreenCells& screen, int top) {
    if (screen.columns > 0) {
        std::vector<CHAR_INFO> buffer(screen.cells.size());
        for (std::size_t at = 0; at < buffer.size(); ++at) {
            buffer[at].Char.UnicodeChar = static_cast<WCHAR>(screen.cells[at].character);
            buffer[at].Attributes = screen.cells[at].attribute;
        }
        SMALL_RECT region{0, static_cast<SHORT>(top), static_cast<SHORT>(screen.columns - 1),
                          static_cast<SHORT>(top + screen.rows - 1)};
        WriteConsoleOutputW(
            output, buffer.data(),
            COORD{static_cast<SHORT>(screen.columns), static_cast<SHORT>(screen.rows)}, COORD{0, 0},
            &region);
    }
    SetConsoleCursorPosition(output, COORD{static_cast<SHORT>(screen.cursor_column),
                                           static_cast<SHORT>(top + screen.cursor_row)});
}

}  // namespace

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
        return;
    }
    const int buffer_rows = info.dwSize.Y;
    const int window_rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    const int top =
        std::max(0, std::min<int>(info.srWindow.Top, buffer_rows - rows_of(runs_.runs())));
    const ScreenCells cells =
        lay_out_cells(runs_.runs(), info.dwSize.X, buffer_rows - top, info.wAttributes);
    const int rows = std::max(window_rows, cells.rows);
    if (drawn_top_ < top || drawn_top_ + drawn_rows_ > top + rows) {
        blank_rows(output, info, drawn_top_, drawn_rows_);
    }
    blank_rows(output, info, top, rows);
    write_cells(output, cells, top);
    drawn_top_ = top;
    drawn_rows_ = cells.rows;
}

// One call per run of one attribute.
void ClassicScreen::write_in_place(void* output) {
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
