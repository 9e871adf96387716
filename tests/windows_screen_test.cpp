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
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "display.h"
#include "game_loop.h"
#include "game_texts.h"
#include "screen_golden.h"
#include "temporary_directory.h"
#include "text_input.h"
#include "windows_console.h"
#include "windows_process.h"
#include "windows_text.h"

namespace fichas {
namespace {

using Drawing = WindowsConsole::Drawing;
using Output = WindowsConsole::Output;

constexpr WORD START_ATTRIBUTE = 0x1E;  // yellow on dark blue: no colour of the game's

// Whether other processes share this process's console, as CTest and the
// shell that started it do on a CI runner: a Ctrl+C sent to the console
// would stop them too, and every drawing would land among their output.
bool console_is_shared() {
    DWORD processes[2]{};
    return GetConsoleProcessList(processes, 2) > 1;
}

// The process's console (these tests run in a terminal, where Wine gives
// them one; elsewhere they leave a console that other processes share for
// a new one), standard output and input pointed at it for the test's
// lifetime, in START_ATTRIBUTE.
class ConsoleOfItsOwn : public ::testing::Test {
protected:
    void SetUp() override {
        if (console_is_shared()) {
            FreeConsole();
            ASSERT_TRUE(AllocConsole()) << GetLastError();
        }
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

    // Presses and lets go of a key; `repeats` counts the presses that the
    // key-down event stands for, as a console that merges those of a key
    // held down gives them.
    void type_key(WORD virtual_key, wchar_t character, WORD repeats = 1) {
        INPUT_RECORD records[2]{};
        for (int at = 0; at < 2; ++at) {
            records[at].EventType = KEY_EVENT;
            records[at].Event.KeyEvent.bKeyDown = at == 0;
            records[at].Event.KeyEvent.wRepeatCount = at == 0 ? repeats : 1;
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

    bool screen_shows(std::string_view wanted) const {
        for (int row = 0; row < 30; ++row) {
            if (text(row, 80).find(wanted) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Waits until `holds` is true, far longer than the game ever takes to
    // get there; false if it never is.
    template <typename Condition>
    static bool wait_until(Condition holds) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!holds()) {
            if (std::chrono::steady_clock::now() > give_up) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Waits until the screen shows `wanted`; false if it never does.
    bool wait_until_shown(std::string_view wanted) const {
        return wait_until([&] { return screen_shows(wanted); });
    }

    DWORD input_mode() const {
        DWORD mode = 0;
        GetConsoleMode(input_, &mode);
        return mode;
    }

    // Lets `console` send what it holds, as it does when the game next
    // reads a key.
    void send(WindowsConsole& console) {
        console.sync();  // as the game does before each key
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

// A drawing blanks what the window showed, in the attribute in force.
TEST_F(ClassicConsole, ClearsTheWindowBeforeDrawing) {
    DWORD written = 0;
    for (int row = 0; row < 30; ++row) {
        WriteConsoleW(output_, L"################################################\r\n", 50,
                      &written, nullptr);
    }
    WindowsConsole console(Drawing::classic);
    const auto& example = testing::WORKED_EXAMPLE;
    draw_board(console, example.board, example.move_points, example.total_score);
    send(console);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output_, &info);
    const int top = info.srWindow.Top;
    EXPECT_EQ(text(top + 1, 60), example.lines[1]);
    EXPECT_EQ(text(info.srWindow.Bottom, 60), "");
    EXPECT_EQ(cells(info.srWindow.Bottom, 1)[0].Attributes, START_ATTRIBUTE);
}

// A frame costs the same whatever the buffer's height: the scrollback above
// the window is neither blanked nor drawn over.
TEST_F(ClassicConsole, LeavesTheScrollbackAlone) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output_, &info);
    const SHORT window_rows = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
    if (!SetConsoleScreenBufferSize(output_,
                                    COORD{info.dwSize.X, static_cast<SHORT>(window_rows + 100)})) {
        GTEST_SKIP() << "this console keeps its buffer as high as its window";
    }
    DWORD written = 0;
    WriteConsoleOutputCharacterW(output_, L"scrollback", 10, COORD{0, 0}, &written);
    const SMALL_RECT bottom{0, 100, static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left),
                            static_cast<SHORT>(100 + window_rows - 1)};
    SetConsoleWindowInfo(output_, TRUE, &bottom);
    GetConsoleScreenBufferInfo(output_, &info);
    const int top = info.srWindow.Top;
    ASSERT_GT(top, 21);
    {
        WindowsConsole console(Drawing::classic);
        const auto& example = testing::WORKED_EXAMPLE;
        draw_board(console, example.board, example.move_points, example.total_score);
        send(console);
        EXPECT_EQ(text(top + 1, 60), example.lines[1]);
        EXPECT_EQ(text(top + 20, 60), example.lines[20]);
        EXPECT_EQ(cursor().Y, top + 21);
    }
    EXPECT_EQ(text(0, 20), "scrollback");
    EXPECT_EQ(text(1, 60), "");
    SetConsoleScreenBufferSize(output_, info.dwSize);
}

// Two frames of a game: the worked example, then the same board after a move
// that adds a 2 in the bottom right cell and makes the total 2000. A mark
// goes into the key hint, a row that the second frame does not change, just
// before it is drawn: it survives only where the second frame is drawn as
// changes. Each frame is sent as at the game's end, without reading a key:
// the terminal's input at the console's start could come first.
class ClassicFrames : public ConsoleOfItsOwn {
protected:
    static constexpr int HINT_ROW = 20;

    // Draws the two frames with `between` done after the first; the top row
    // of the window.
    int draw_two_frames(const std::function<void(WindowsConsole&)>& between) {
        const auto& example = testing::WORKED_EXAMPLE;
        WindowsConsole console(Drawing::classic);
        // Twice: the first drawing's blanks are in the attribute that the
        // console started with, which the game's bright white then replaces.
        for (int drawing = 0; drawing < 2; ++drawing) {
            draw_board(console, example.board, example.move_points, example.total_score);
            console.finish_output();
        }
        between(console);
        const int top = window_top();
        DWORD written = 0;
        WriteConsoleOutputCharacterW(output_, L"#", 1, COORD{0, static_cast<SHORT>(top + HINT_ROW)},
                                     &written);
        Board moved = example.board;
        moved[15] = 2;
        draw_board(console, moved, example.move_points, 2000);
        console.finish_output();
        return top;
    }

    void expect_second_frame(int top) {
        EXPECT_EQ(text(top + 1, 40), "    12         Total:   2000");
        EXPECT_EQ(text(top + 16, 40), "│      │      │      │    2 │");
        EXPECT_EQ(colours(top + 16, 29), "......................111111.");
        EXPECT_EQ(text(top + 21, 40), "");
        EXPECT_EQ(cursor().Y, top + 21);
        EXPECT_EQ(cursor().X, 0);
    }

    int window_top() const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(output_, &info);
        return info.srWindow.Top;
    }
};

// Rows that a move leaves as they were are not written again.
TEST_F(ClassicFrames, WriteOnlyTheRowsThatChanged) {
    const int top = draw_two_frames([](WindowsConsole&) {});
    expect_second_frame(top);
    EXPECT_EQ(text(top + HINT_ROW, 40), "#sa las teclas de flecha o Esc...");
}

// What the console shows is unknown once something else was written or the
// buffer changed: the next frame is drawn whole, and the mark is gone.
TEST_F(ClassicFrames, AreDrawnWholeAfterAQuestionBelow) {
    const int top = draw_two_frames([this](WindowsConsole& console) {
        console.write(testing::QUIT_QUESTION);
        console.finish_output();
    });
    expect_second_frame(top);
    EXPECT_EQ(text(top + HINT_ROW, 40), testing::KEY_HINT);
}

TEST_F(ClassicFrames, AreDrawnWholeAfterTheBufferChanged) {
    CONSOLE_SCREEN_BUFFER_INFO before{};
    GetConsoleScreenBufferInfo(output_, &before);
    bool resized = false;
    const int top = draw_two_frames([&](WindowsConsole&) {
        resized =
            SetConsoleScreenBufferSize(
                output_, COORD{before.dwSize.X, static_cast<SHORT>(before.dwSize.Y + 10)}) != 0;
    });
    if (!resized) {
        GTEST_SKIP() << "this console keeps the height of its buffer";
    }
    expect_second_frame(top);
    EXPECT_EQ(text(top + HINT_ROW, 40), testing::KEY_HINT);
    SetConsoleScreenBufferSize(output_, before.dwSize);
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
TEST_F(ConsoleGivenBack, ModesAndAttributeAfterANormalEnd) {
    // No echo, no line input: the game's answers need both, and give this back.
    SetConsoleMode(input_, ENABLE_PROCESSED_INPUT);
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
        EXPECT_EQ(input_mode(), static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
        EXPECT_EQ(attribute(), START_ATTRIBUTE);
    }
}

// Keeps this process alive through the Ctrl+C that it sends the game.
BOOL WINAPI survive_interrupt(DWORD /*event*/) { return TRUE; }

// Far longer than a game takes to end.
constexpr DWORD GAME_TIME_LIMIT_MS = 30'000;

// The Ctrl+C goes to every process on the console: the fixture's console is
// this test's and the game's alone.
TEST_F(ConsoleGivenBack, ModesAndAttributeOnCtrlCDuringPlay) {
    // No echo, no line input: the game's answers need both, and give this back.
    const DWORD input_mode_at_start = ENABLE_PROCESSED_INPUT;
    SetConsoleMode(input_, input_mode_at_start);
    ASSERT_TRUE(SetConsoleCtrlHandler(survive_interrupt, TRUE));
    // Whoever started this process may have had it ignore Ctrl+C, which
    // the game would inherit.
    SetConsoleCtrlHandler(nullptr, FALSE);
    testing::TemporaryDirectory directory;
    HANDLE game = testing::start_game(directory.path(), input_, output_, output_);
    ASSERT_NE(game, nullptr) << GetLastError();
    ASSERT_TRUE(wait_until_shown(testing::LOAD_QUESTION.substr(0, 30)));
    type_line(L"n");
    // The board drawn in the game's modes and attribute, as it waits for a
    // key: from here on, whenever the Ctrl+C comes, the game gives back
    // what it changed (its handler waits for a frame in the sending).
    ASSERT_TRUE(wait_until([&] {
        return screen_shows(testing::KEY_HINT) && attribute() == 0x0F &&
               (input_mode() & ENABLE_LINE_INPUT) != 0;
    })) << "the game never waited for a key in its own modes";
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    const std::optional<DWORD> status = testing::wait_for_exit(game, GAME_TIME_LIMIT_MS);
    SetConsoleCtrlHandler(survive_interrupt, FALSE);
    ASSERT_TRUE(status) << "Ctrl+C did not end the game";
    EXPECT_EQ(input_mode(), input_mode_at_start);
    EXPECT_EQ(mode(), mode_at_start_);
    EXPECT_EQ(attribute(), START_ATTRIBUTE);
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

// A key that is not an arrow or Esc comes as a key without a code of its
// own, whatever character it types, and never ends the keys.
TEST_F(ConsoleOfItsOwn, KeysBeyondAsciiLeaveTheArrowsWorking) {
    WindowsConsole console;
    type_key(0, L'\u00f1');
    type_key(0, L'\u03b1');
    type_key(0, 0xD83C);  // a key beyond the BMP, as its two halves
    type_key(0, 0xDFB2);
    type_key(VK_UP, 0);
    for (const int code : {0, 0, 0, 0, ARROW_PREFIX, UP_SCAN_CODE}) {
        EXPECT_EQ(console.read_key(), code);
    }
}

// A console may merge the presses of a key held down into one event that
// counts them: each press moves.
TEST_F(ConsoleOfItsOwn, HeldKeysRepeatAsOftenAsCounted) {
    WindowsConsole console;
    type_key(VK_LEFT, 0, 3);
    type_key(VK_ESCAPE, 0x1B, 2);
    type_key(VK_UP, 0);  // the last key read
    std::vector<int> codes;
    while (codes.size() < 20 && (codes.empty() || codes.back() != UP_SCAN_CODE)) {
        codes.push_back(console.read_key());
    }
    EXPECT_EQ(codes, (std::vector<int>{ARROW_PREFIX, LEFT_SCAN_CODE, ARROW_PREFIX, LEFT_SCAN_CODE,
                                       ARROW_PREFIX, LEFT_SCAN_CODE, ESCAPE_CODE, ESCAPE_CODE,
                                       ARROW_PREFIX, UP_SCAN_CODE}));
}

// A parent may leave the console's input sending keys as terminal
// sequences (ssh.exe and WSL do): the game asks for the keys themselves,
// and gives the mode back.
TEST_F(ConsoleOfItsOwn, KeysComeAsKeysWhereTheParentAskedForTerminalInput) {
    const DWORD parent_mode = ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;
    if (!SetConsoleMode(input_, parent_mode)) {
        GTEST_SKIP() << "this console knows no terminal input";
    }
    {
        WindowsConsole console;
        EXPECT_EQ(input_mode() & ENABLE_VIRTUAL_TERMINAL_INPUT, 0U);
        type_key(VK_UP, 0);
        EXPECT_EQ(console.read_key(), ARROW_PREFIX);
        EXPECT_EQ(console.read_key(), UP_SCAN_CODE);
    }
    EXPECT_EQ(input_mode(), parent_mode);
}

// However long the rest of a line, sync discards it: it was typed before
// the next question.
TEST_F(ConsoleOfItsOwn, SyncDiscardsAWholeLongLine) {
    WindowsConsole console;
    type_line(L"s" + std::wstring(4200, L' ') + L"otra.txt");
    EXPECT_EQ(read_nonblank(console), 's');
    console.sync();
    type_line(L"partida.txt");
    EXPECT_EQ(read_word(console, std::string::npos), "partida.txt");
}

// A line longer than one read of the console comes whole, also where a
// read ends between the halves of a character beyond the BMP or between
// the CR and the LF of the line's end.
struct TypedLine {
    const char* label;
    std::wstring line;
};

void PrintTo(const TypedLine& line, std::ostream* out) { *out << line.label; }

class LongTypedLine : public ConsoleOfItsOwn, public ::testing::WithParamInterface<TypedLine> {};

TEST_P(LongTypedLine, ArrivesWholeAcrossReads) {
    WindowsConsole console;
    type_line(GetParam().line);
    std::string line;
    for (int byte = console.read_byte(); byte != END_OF_INPUT && byte != '\n';
         byte = console.read_byte()) {
        line += static_cast<char>(byte);
    }
    EXPECT_EQ(line, testing::utf8_of(GetParam().line));
}

// A read takes 4096 units.
INSTANTIATE_TEST_SUITE_P(ReadEnds, LongTypedLine,
                         ::testing::Values(TypedLine{"SplitSurrogatePair",
                                                     std::wstring(4095, L'x') + L"\U0001F3B2.txt"},
                                           TypedLine{"SplitCrLf", std::wstring(4095, L'x')},
                                           TypedLine{"WholeCrLf", std::wstring(4094, L'x')}),
                         [](const auto& info) { return std::string(info.param.label); });

// A name typed in any script opens exactly its own file, whatever the
// console's code page.
struct TypedName {
    const char* label;
    std::wstring typed;
    std::wstring file;  // the only file in the directory
    bool opens;
};

void PrintTo(const TypedName& name, std::ostream* out) { *out << name.label; }

class TypedNames : public ConsoleOfItsOwn, public ::testing::WithParamInterface<TypedName> {};

TEST_P(TypedNames, OpenTheirOwnFileUnderCodePage437) {
    const UINT code_page_before = GetConsoleCP();
    SetConsoleCP(437);
    testing::TemporaryDirectory directory;
    const std::filesystem::path folder(directory.path());
    std::ofstream(folder / GetParam().file, std::ios::binary) << "4";
    std::ifstream file;
    {
        WindowsConsole console;
        type_line((folder / GetParam().typed).wstring());
        const std::optional<std::string> name = read_word(console, std::string::npos);
        ASSERT_TRUE(name);
        console.open_typed_file(file, *name, std::ios::binary);
    }
    SetConsoleCP(code_page_before);
    EXPECT_EQ(file.is_open(), GetParam().opens);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, TypedNames,
    ::testing::Values(TypedName{"Greek", L"\u03a9\u03bc\u03ad\u03b3\u03b1.txt",
                                L"\u03a9\u03bc\u03ad\u03b3\u03b1.txt", true},
                      TypedName{"Cyrillic", L"\u0436\u0443\u043a.txt", L"\u0436\u0443\u043a.txt",
                                true},
                      TypedName{"Cjk", L"\u68cb\u76d8.txt", L"\u68cb\u76d8.txt", true},
                      TypedName{"Emoji", L"\U0001F3B2.txt", L"\U0001F3B2.txt", true},
                      TypedName{"Enye", L"partida_a\u00f1o.txt", L"partida_a\u00f1o.txt", true},
                      TypedName{"BetaIsNoSharpS", L"\u03b2.txt", L"\u00df.txt", false}),
    [](const auto& info) { return std::string(info.param.label); });

// A device is no saved game: reading one would wait for good.
class DeviceName : public ConsoleOfItsOwn, public ::testing::WithParamInterface<const char*> {};

TEST_P(DeviceName, OpensNoFile) {
    WindowsConsole console;
    std::ifstream file;
    console.open_typed_file(file, GetParam(), std::ios::binary);
    EXPECT_FALSE(file.is_open());
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceName,
                         ::testing::Values("CON", "CONIN$", "COM1", "AUX", "NUL", "con.txt"));

// A name that exists wherever the test runs, and is no disk file: a pipe,
// which would give only what its server sends.
TEST_F(ConsoleOfItsOwn, PipeNameOpensNoFile) {
    const std::string name = "\\\\.\\pipe\\fichas-test-" + std::to_string(GetCurrentProcessId());
    HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                   1, 0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
    std::ifstream file;
    {
        WindowsConsole console;
        console.open_typed_file(file, name, std::ios::binary);
    }
    CloseHandle(pipe);
    EXPECT_FALSE(file.is_open());
}

bool under_wine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// Wine's console accepts virtual-terminal output and keeps the codes in its
// buffer as characters (its window shows them so): the game draws through
// the classic API there, and the codes it tried leave no trace.
TEST_F(ConsoleOfItsOwn, TakesTheClassicPathWhereCodesShowAsText) {
    if (!under_wine()) {
        GTEST_SKIP() << "a console that interprets the codes";
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output_, &info);
    const SHORT width = info.dwSize.X;
    // The check moves the cursor back, or forward from the first column; at
    // the last one the codes shown as text wrap onto the next line.
    for (const SHORT column : {SHORT{0}, SHORT{10}, static_cast<SHORT>(width - 1)}) {
        const COORD before{column, info.srWindow.Top};
        DWORD written = 0;
        FillConsoleOutputCharacterW(output_, L' ', static_cast<DWORD>(width) * 2,
                                    COORD{0, before.Y}, &written);
        WriteConsoleOutputCharacterW(output_, std::wstring(column, L'#').c_str(), column,
                                     COORD{0, before.Y}, &written);
        SetConsoleCursorPosition(output_, before);
        {
            WindowsConsole console;
            EXPECT_EQ(console.output(), Output::classic);
            EXPECT_EQ(mode(), mode_at_start_);
            EXPECT_EQ(cursor().X, before.X);
            EXPECT_EQ(cursor().Y, before.Y);
            EXPECT_EQ(text(before.Y, width), std::string(column, '#'))
                << "the codes are still shown, column " << column;
            EXPECT_EQ(text(before.Y + 1, width), "") << "column " << column;
        }
    }
    WindowsConsole trusting(Drawing::virtual_terminal);
    EXPECT_EQ(trusting.output(), Output::virtual_terminal);
}

// Keys from a file are the file's, also where a console is at hand: the
// same script gives the same record as the POSIX build's.
TEST_F(ConsoleOfItsOwn, ScriptedKeysActWithAConsoleAttached) {
    testing::TemporaryDirectory directory;
    const std::filesystem::path folder(directory.path());
    std::ofstream(folder / "partida.txt", std::ios::binary)
        << testing::read_file(EXAMPLES_DIR "/one-move-to-the-end.txt");
    std::ofstream(folder / "teclas.txt", std::ios::binary) << "s\npartida.txt\n\033n\nx\033[A\n";
    HANDLE keys = testing::inheritable_file(folder / "teclas.txt", GENERIC_READ, OPEN_EXISTING);
    HANDLE record =
        testing::inheritable_file(folder / "partida-jugada.txt", GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE game = testing::start_game(directory.path(), keys, record, record);
    CloseHandle(keys);
    CloseHandle(record);
    ASSERT_NE(game, nullptr) << GetLastError();
    const std::optional<DWORD> status = testing::wait_for_exit(game, GAME_TIME_LIMIT_MS);
    ASSERT_TRUE(status) << "the game waited for keys at the console";
    EXPECT_EQ(*status, 0U);
    EXPECT_EQ(testing::read_file(folder / "partida-jugada.txt"),
              testing::with_crlf(testing::read_file(GOLDEN_DIR "/one_move_to_the_end.txt")));
}

}  // namespace
}  // namespace fichas
