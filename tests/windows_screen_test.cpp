// The Windows console backend drawing into a console of its own: the
// classic path's cells as the console holds them, the mode and attribute
// given back on every way out, and keys as the console input delivers them.
// Under Wine a console that takes virtual-terminal output keeps the
// escape sequences in its buffer as characters, so the screens of that path
// are checked in a terminal instead (wine_console_test.sh).
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "display.h"
#include "game_loop.h"
#include "game_texts.h"
#include "screen_golden.h"
#include "windows_console.h"
#include "windows_text.h"

namespace fichas {
namespace {

using Drawing = WindowsConsole::Drawing;
using Output = WindowsConsole::Output;

constexpr WORD START_ATTRIBUTE = 0x1E;  // yellow on dark blue: no colour of the game's

// The process's console (these tests run in a terminal, where Wine gives
// them one), standard output and input pointed at it for the test's
// lifetime, in START_ATTRIBUTE.
class ConsoleOfItsOwn : public ::testing::Test {
protected:
    void SetUp() override {
        saved_output_ = GetStdHandle(STD_OUTPUT_HANDLE);
        saved_input_ = GetStdHandle(STD_INPUT_HANDLE);
        output_ =
            CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        input_ =
            CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(output_, INVALID_HANDLE_VALUE);
        ASSERT_NE(input_, INVALID_HANDLE_VALUE);
        SetStdHandle(STD_OUTPUT_HANDLE, output_);
        SetStdHandle(STD_INPUT_HANDLE, input_);
        SetConsoleTextAttribute(output_, START_ATTRIBUTE);
        ASSERT_TRUE(GetConsoleMode(output_, &mode_at_start_)) << "no console";
    }

    void TearDown() override {
        SetStdHandle(STD_OUTPUT_HANDLE, saved_output_);
        SetStdHandle(STD_INPUT_HANDLE, saved_input_);
        CloseHandle(output_);
        CloseHandle(input_);
    }

    WORD attribute() const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(output_, &info);
        return info.wAttributes;
    }

    DWORD mode() const {
        DWORD mode = 0;
        GetConsoleMode(output_, &mode);
        return mode;
    }

    COORD cursor() const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(output_, &info);
        return info.dwCursorPosition;
    }

    // Row `row` of the buffer, `width` cells from the left.
    std::vector<CHAR_INFO> cells(int row, int width) const {
        std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width));
        SMALL_RECT region{0, static_cast<SHORT>(row), static_cast<SHORT>(width - 1),
                          static_cast<SHORT>(row)};
        ReadConsoleOutputW(output_, cells.data(), COORD{static_cast<SHORT>(width), 1}, COORD{0, 0},
                           &region);
        return cells;
    }

    // The row's text as UTF-8, trailing blanks dropped.
    std::string text(int row, int width) const {
        std::wstring wide;
        for (const CHAR_INFO& cell : cells(row, width)) {
            wide += cell.Char.UnicodeChar;
        }
        wide.erase(wide.find_last_not_of(L' ') + 1);
        return testing::utf8_of(wide);
    }

    // The row's colour marks, as many as `length`.
    std::string colours(int row, std::size_t length) const {
        std::string marks;
        for (const CHAR_INFO& cell : cells(row, static_cast<int>(length))) {
            marks += testing::colour_mark(cell.Attributes);
        }
        return marks;
    }

    void type_key(WORD virtual_key, wchar_t character) {
        INPUT_RECORD records[2]{};
        for (int at = 0; at < 2; ++at) {
            records[at].EventType = KEY_EVENT;
            records[at].Event.KeyEvent.bKeyDown = at == 0;
            records[at].Event.KeyEvent.wRepeatCount = 1;
            records[at].Event.KeyEvent.wVirtualKeyCode = virtual_key;
            records[at].Event.KeyEvent.wVirtualScanCode =
                static_cast<WORD>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
            records[at].Event.KeyEvent.uChar.UnicodeChar = character;
            records[at].Event.KeyEvent.dwControlKeyState =
                character == 0 ? ENHANCED_KEY : 0;  // the arrows of the arrow block
        }
        DWORD written = 0;
        ASSERT_TRUE(WriteConsoleInputW(input_, records, 2, &written));
    }

    // Types `line` and Enter into the console's input.
    void type_line(std::wstring_view line) {
        for (const wchar_t character : line) {
            type_key(static_cast<WORD>(VkKeyScanW(character) & 0xFF), character);
        }
        type_key(VK_RETURN, L'\r');
    }

    // Lets `console` send what it holds, as it does when the game next
    // reads a key.
    void send(WindowsConsole& console) {
        type_key(VK_ESCAPE, 0x1B);
        EXPECT_EQ(console.read_key(), ESCAPE_CODE);
    }

    HANDLE output_ = INVALID_HANDLE_VALUE;
    HANDLE input_ = INVALID_HANDLE_VALUE;
    DWORD mode_at_start_ = 0;

private:
    HANDLE saved_output_ = nullptr;
    HANDLE saved_input_ = nullptr;
};

using ClassicConsole = ConsoleOfItsOwn;

TEST_F(ClassicConsole, DrawsTheWorkedExampleCellByCell) {
    const auto& example = testing::WORKED_EXAMPLE;
    WindowsConsole console(Drawing::classic);
    ASSERT_EQ(console.output(), Output::classic);
    draw_board(console, example.board, example.move_points, example.total_score);
    console.write("Seguro que quieres salir [S/N]? ");
    send(console);

    for (std::size_t line = 0; line < example.lines.size(); ++line) {
        const int row = static_cast<int>(line);
        EXPECT_EQ(text(row, 40), example.lines[line]) << "line " << line + 1;
        EXPECT_EQ(colours(row, example.colours[line].size()), example.colours[line])
            << "line " << line + 1;
    }
    EXPECT_EQ(text(21, 40), "Seguro que quieres salir [S/N]?");
    EXPECT_EQ(cursor().Y, 21);
    EXPECT_EQ(cursor().X, 32);
    EXPECT_EQ(attribute(), 0x0F);
}

// A drawing blanks whatever the buffer held, in the attribute in force.
TEST_F(ClassicConsole, ClearsTheWholeBufferBeforeDrawing) {
    DWORD written = 0;
    for (int row = 0; row < 30; ++row) {
        WriteConsoleW(output_, L"################################################\r\n", 50,
                      &written, nullptr);
    }
    WindowsConsole console(Drawing::classic);
    const auto& example = testing::WORKED_EXAMPLE;
    draw_board(console, example.board, example.move_points, example.total_score);
    send(console);
    EXPECT_EQ(text(1, 60), example.lines[1]);
    EXPECT_EQ(text(25, 60), "");
    EXPECT_EQ(cells(25, 1)[0].Attributes, START_ATTRIBUTE);
}

// The cells are written as characters, not bytes: the grid shows whatever
// the console's output code page.
class ClassicConsoleCodePage : public ConsoleOfItsOwn,
                               public ::testing::WithParamInterface<UINT> {};

TEST_P(ClassicConsoleCodePage, ShowsTheGridAsBoxCharacters) {
    const UINT code_page_before = GetConsoleOutputCP();
    SetConsoleOutputCP(GetParam());
    {
        WindowsConsole console(Drawing::classic);
        const auto& example = testing::WORKED_EXAMPLE;
        draw_board(console, example.board, example.move_points, example.total_score);
        send(console);
        EXPECT_EQ(text(2, 40), example.lines[2]);
        EXPECT_EQ(text(4, 40), example.lines[4]);
        EXPECT_EQ(text(18, 40), example.lines[18]);
    }
    SetConsoleOutputCP(code_page_before);
}

INSTANTIATE_TEST_SUITE_P(CodePages, ClassicConsoleCodePage,
                         ::testing::Values(437U, 850U, 1252U, 65001U));

using ConsoleGivenBack = ConsoleOfItsOwn;

// Virtual-terminal output is asked for, and the classic path asks for none.
TEST_F(ConsoleGivenBack, ModeAndAttributeAfterANormalEnd) {
    for (const Drawing drawing : {Drawing::virtual_terminal, Drawing::classic}) {
        {
            WindowsConsole console(drawing);
            const bool virtual_terminal = (mode() & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
            EXPECT_EQ(virtual_terminal, console.output() == Output::virtual_terminal);
            if (drawing == Drawing::classic) {
                EXPECT_EQ(console.output(), Output::classic);
            }
            const auto& example = testing::WORKED_EXAMPLE;
            draw_board(console, example.board, example.move_points, example.total_score);
            send(console);
            EXPECT_EQ(attribute(), 0x0F) << "every drawing leaves bright white on black";
        }
        EXPECT_EQ(mode(), mode_at_start_);
        EXPECT_EQ(attribute(), START_ATTRIBUTE);
    }
}

HANDLE interrupted = nullptr;

// Registered before the game's console, so called after its handler; keeps
// the test process alive.
BOOL WINAPI note_interrupt(DWORD /*event*/) {
    SetEvent(interrupted);
    return TRUE;
}

TEST_F(ConsoleGivenBack, ModeAndAttributeOnCtrlC) {
    interrupted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(SetConsoleCtrlHandler(note_interrupt, TRUE));
    {
        WindowsConsole console(Drawing::virtual_terminal);
        const auto& example = testing::WORKED_EXAMPLE;
        draw_board(console, example.board, example.move_points, example.total_score);
        send(console);
        ASSERT_EQ(attribute(), 0x0F);
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        ASSERT_EQ(WaitForSingleObject(interrupted, 10'000), WAIT_OBJECT_0);
        EXPECT_EQ(mode(), mode_at_start_);
        EXPECT_EQ(attribute(), START_ATTRIBUTE);
    }
    SetConsoleCtrlHandler(note_interrupt, FALSE);
    CloseHandle(interrupted);
}

using ConsoleGame = ConsoleOfItsOwn;

// The whole game in the console, Esc included, which Wine's console in a
// terminal never delivers: the player types each answer once the screen
// asks for it, as the game discards what was typed before it asks.
TEST_F(ConsoleGame, QuitsWithEscAndItsQuestion) {
    const auto screen_shows = [this](std::string_view text) {
        for (int row = 0; row < 30; ++row) {
            if (this->text(row, 80).find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    const auto when_shown = [&](std::string_view text, auto type) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!screen_shows(text) && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        type();
    };
    std::atomic<bool> ended = false;
    std::thread player([&] {
        when_shown(testing::LOAD_QUESTION.substr(0, 30), [&] { type_line(L"n"); });
        when_shown(testing::KEY_HINT, [&] { type_key(VK_ESCAPE, 0x1B); });
        when_shown(testing::QUIT_QUESTION.substr(0, 30), [&] { type_line(L"s"); });
        when_shown(testing::EXIT_PROMPT, [&] { type_line(L""); });
        // A game that missed a key waits for ever: nothing else could end it.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ended && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            std::fputs("the game never ended: a key typed into the console was lost\n", stderr);
            std::_Exit(1);
        }
    });
    WindowsConsole console(Drawing::classic);
    const int status = play_game(console, 1);
    ended = true;
    player.join();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(screen_shows(testing::QUIT_MESSAGE));
}

// Keys come from the console's input as _getch() gives them: what a
// terminal under Wine cannot deliver (a lone Esc) reaches the game here.
struct KeyCase {
    const char* name;
    WORD virtual_key;
    wchar_t character;
    std::vector<int> codes;
};

void PrintTo(const KeyCase& key, std::ostream* out) { *out << key.name; }

class ConsoleKeys : public ConsoleOfItsOwn, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ConsoleKeys, ArriveAsGetchCodes) {
    WindowsConsole console;
    type_key(GetParam().virtual_key, GetParam().character);
    for (const int code : GetParam().codes) {
        EXPECT_EQ(console.read_key(), code);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ConsoleKeys,
    ::testing::Values(KeyCase{"Esc", VK_ESCAPE, 0x1B, {ESCAPE_CODE}},
                      KeyCase{"Up", VK_UP, 0, {ARROW_PREFIX, UP_SCAN_CODE}},
                      KeyCase{"Down", VK_DOWN, 0, {ARROW_PREFIX, DOWN_SCAN_CODE}},
                      KeyCase{"Left", VK_LEFT, 0, {ARROW_PREFIX, LEFT_SCAN_CODE}},
                      KeyCase{"Right", VK_RIGHT, 0, {ARROW_PREFIX, RIGHT_SCAN_CODE}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fichas
