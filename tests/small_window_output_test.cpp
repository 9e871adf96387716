// Frames in a window smaller than the screen: what fits shows, top first,
// and nothing scrolls or wraps. The bytes are played on the terminal model,
// which counts both.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "display.h"
#include "drawing_console.h"
#include "screen_golden.h"
#include "terminal_model.h"
#include "terminal_model_rows.h"
#include "terminal_output.h"

namespace fichas {
namespace {

using testing::rows_of;
using testing::TerminalModel;

// The worked example drawn in a window of `rows` x `columns` that already
// shows something on every row.
TerminalModel drawn_in(int rows, int columns) {
    TerminalModel screen(rows, columns);
    screen.play(std::string(static_cast<std::size_t>(rows * columns), '#'));
    screen.forget_counts();
    testing::DrawingConsole console;
    console.output().set_window(WindowSize{rows, columns});
    const auto& example = testing::WORKED_EXAMPLE;
    draw_board(console, example.board, example.move_points, example.total_score);
    screen.play(console.output().take_frame());
    return screen;
}

// The first `columns` characters of a line of shown text, without the
// blanks that end them.
std::string cut(std::string_view line, int columns) {
    std::string part;
    int taken = 0;
    for (const char byte : line) {
        const bool starts_character = (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
        if (starts_character && taken++ == columns) {
            break;
        }
        part += byte;
    }
    return part.substr(0, part.find_last_not_of(' ') + 1);
}

struct WindowCase {
    const char* name;
    int rows;
    int columns;
    std::vector<std::string> shown;
};

void PrintTo(const WindowCase& param, std::ostream* out) { *out << param.name; }

class SmallWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(SmallWindow, ShowsTheTopAndTheKeyHintWithoutScrollingOrWrapping) {
    const TerminalModel screen = drawn_in(GetParam().rows, GetParam().columns);
    EXPECT_EQ(rows_of(screen), GetParam().shown);
    EXPECT_EQ(screen.scrolled_lines(), 0);
    EXPECT_EQ(screen.wrapped_lines(), 0);
    EXPECT_EQ(screen.cursor_row(), GetParam().rows - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SmallWindow,
    ::testing::Values(
        WindowCase{"Rows10Columns40",
                   10,
                   40,
                   {"", "    12         Total:   1236", "┌──────┬──────┬──────┬──────┐",
                    "│      │      │      │      │", "│    2 │      │      │    4 │",
                    "│      │      │      │      │", "├──────┼──────┼──────┼──────┤",
                    "│      │      │      │      │", "Usa las teclas de flecha o Esc...", ""}},
        WindowCase{
            "Rows5Columns20",
            5,
            20,
            {"", "    12         Total", "┌──────┬──────┬─────", "Usa las teclas de fl", ""}},
        // Exactly as wide as the grid: full lines, and no wrap.
        WindowCase{"Rows4Columns29",
                   4,
                   29,
                   {"", "    12         Total:   1236", "Usa las teclas de flecha o Es", ""}},
        WindowCase{"Rows2Columns12", 2, 12, {"Usa las tecl", ""}},
        WindowCase{"Rows1Columns12", 1, 12, {""}}),
    [](const auto& info) { return std::string(info.param.name); });

// From 22 rows on, the whole screen and the line below it fit.
TEST(SmallWindow, ShowsTheWholeScreenOnceItFits) {
    const auto& example = testing::WORKED_EXAMPLE;
    for (const int rows : {22, 30}) {
        SCOPED_TRACE(rows);
        const TerminalModel screen = drawn_in(rows, 40);
        std::vector<std::string> expected(example.lines.begin(), example.lines.end());
        expected.resize(static_cast<std::size_t>(rows));
        EXPECT_EQ(rows_of(screen), expected);
        EXPECT_EQ(screen.scrolled_lines(), 0);
        EXPECT_EQ(screen.cursor_row(), 21);
    }
}

// The narrowest windows cut every line and wrap none.
TEST(SmallWindow, CutsEveryLineAtTheWindowsWidth) {
    const auto& example = testing::WORKED_EXAMPLE;
    for (const int columns : {1, 7, 28, 32}) {
        SCOPED_TRACE(columns);
        const TerminalModel screen = drawn_in(25, columns);
        const std::vector<std::string> rows = rows_of(screen);
        for (std::size_t line = 0; line < example.lines.size(); ++line) {
            EXPECT_EQ(rows[line], cut(example.lines[line], columns)) << "line " << line + 1;
        }
        EXPECT_EQ(screen.wrapped_lines(), 0);
        EXPECT_EQ(screen.scrolled_lines(), 0);
    }
}

// The bottom rows keep the colours their text was written in; colours of
// lines that did not fit are never sent.
TEST(SmallWindow, SendsTheBottomRowsInTheirOwnColours) {
    TerminalOutput output;
    output.set_window(WindowSize{3, 10});
    output.clear();
    output.set_attribute(0x1F);
    output.write("a\n");
    output.set_attribute(0x2F);
    output.write("b\n");
    output.set_attribute(0x4F);
    output.write("c\n");
    output.set_attribute(0x0F);
    output.write("Pregunta? ");
    output.set_attribute(0x1F);
    EXPECT_EQ(output.take_frame(),
              "\x1b[?2026h\x1b[?25l\x1b[H"
              "\x1b[0;97;44ma\x1b[K\n"
              "\x1b[41mc\x1b[K\n"
              "\x1b[40mPregunta? "
              "\x1b[44m\x1b[3;10H\x1b[?25h\x1b[?2026l");
}

// Text after the frame is not cut: questions are written below the screen
// as any program writes them.
TEST(SmallWindow, LeavesTextAfterTheFrameWhole) {
    TerminalOutput output;
    output.set_window(WindowSize{2, 5});
    output.clear();
    output.write("tablero\n");
    output.take_frame();
    output.write("Seguro que quieres salir [S/N]? ");
    EXPECT_EQ(output.take_frame(), "Seguro que quieres salir [S/N]? ");
}

}  // namespace
}  // namespace fichas
