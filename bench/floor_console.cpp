// The floor for the game's key-to-frame time on Windows: a program that
// answers each arrow key with one ready-made frame of the board screen,
// built before the first key as terminal text and written with one
// WriteConsoleW, as little as a console program can do per key. Esc or
// the end of input ends it.
#include <conio.h>
#include <windows.h>

#include <string>

#include "console.h"
#include "display.h"
#include "screen_golden.h"
#include "terminal_output.h"

namespace {

// The worked example's screen, drawn once into terminal text.
std::wstring ready_made_frame() {
    struct : fichas::Console {
        fichas::TerminalOutput text;
        void clear() override { text.clear(); }
        void set_attribute(fichas::Attribute word) override { text.set_attribute(word); }
        void write(std::string_view bytes) override { text.write(bytes); }
        void flush() override {}
        void sync() override {}
        int read_key() override { return fichas::END_OF_INPUT; }
        int read_byte() override { return fichas::END_OF_INPUT; }
        int peek_byte() override { return fichas::END_OF_INPUT; }
    } drawing;
    const auto& example = fichas::testing::WORKED_EXAMPLE;
    fichas::draw_board(drawing, example.board, example.move_points, example.total_score);
    const std::string utf8 = drawing.text.take_frame();
    std::wstring frame(utf8.size(), L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                           frame.data(), static_cast<int>(frame.size()));
    frame.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return frame;
}

}  // namespace

int main() {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    GetConsoleMode(output, &mode);
    SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    const std::wstring frame = ready_made_frame();
    DWORD written = 0;
    WriteConsoleW(output, frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr);
    for (int key = _getch(); key >= 0 && key != fichas::ESCAPE_CODE; key = _getch()) {
        if (key == fichas::ARROW_PREFIX) {
            _getch();
            WriteConsoleW(output, frame.data(), static_cast<DWORD>(frame.size()), &written,
                          nullptr);
        }
    }
    SetConsoleMode(output, mode);
    return 0;
}
