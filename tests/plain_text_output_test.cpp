// Output into a pipe or a file: the screen's text alone, as UTF-8.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "display.h"
#include "drawing_console.h"
#include "screen_golden.h"
#include "terminal_console.h"
#include "terminal_io.h"
#include "terminal_output.h"

namespace fichas {
namespace {

using Medium = TerminalOutput::Medium;

std::string page_of(const testing::GoldenScreen& screen) {
    std::string page = "\f";
    for (const std::string_view line : screen.lines) {
        page += line;
        page += '\n';
    }
    return page;
}

// Every drawing starts a new page; colours leave no trace.
TEST(PlainTextOutput, IsEachDrawingsTextOnAPageOfItsOwn) {
    testing::DrawingConsole console(Medium::plain_text);
    const auto& example = testing::WORKED_EXAMPLE;
    draw_board(console, example.board, example.move_points, example.total_score);
    console.write("Seguro que quieres salir [S/N]? ");
    draw_board(console, example.board, example.move_points, example.total_score);
    EXPECT_EQ(console.output().pending(),
              page_of(example) + "Seguro que quieres salir [S/N]? " + page_of(example));
}

TEST(PlainTextOutput, SendsNoEscapeSequenceOnAnyPath) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    TerminalOutput output(Medium::plain_text);
    output.set_attribute(0x1F);
    output.write("a\n");
    output.clear();
    output.repaint();
    output.set_attribute(0x4F);
    output.write("\xB3");
    flush_to(output, fds[1]);
    char got[64] = {};
    const ssize_t count = read(fds[0], got, sizeof got);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(std::string(got, count > 0 ? static_cast<std::size_t>(count) : 0),
              "a\n\f\xE2\x94\x82");
    EXPECT_EQ(output.pending(), "");
}

// The medium follows what the descriptor is: a terminal's window is
// measured, and anything else gets plain text.
TEST(TerminalOutputFor, APipeIsPlainTextAndATerminalGetsEscapeSequences) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    TerminalOutput into_pipe = terminal_output_for(fds[1]);
    into_pipe.clear();
    EXPECT_EQ(into_pipe.pending(), "\f");
    EXPECT_EQ(window_size(fds[1]), std::nullopt);
    close(fds[0]);
    close(fds[1]);

    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 7;
    size.ws_col = 33;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    TerminalOutput into_terminal = terminal_output_for(slave);
    into_terminal.clear();
    EXPECT_TRUE(into_terminal.end_frame().starts_with("\x1b[?2026h\x1b[?25l\x1b[H"));
    const std::optional<WindowSize> window = window_size(slave);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->rows, 7);
    EXPECT_EQ(window->columns, 33);
    close(slave);
    close(master);
}

}  // namespace
}  // namespace fichas
