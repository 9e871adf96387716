// Fills the terminal with stale text in another colour, then draws the
// board screen's worked example over it as the game does, and waits for
// Enter. For checking what a real terminal shows.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "display.h"
#include "drawing_console.h"
#include "screen_golden.h"
#include "terminal_console.h"
#include "terminal_io.h"

int main() {
    using namespace fichas;
    testing::DrawingConsole console;
    TerminalOutput& output = console.output();

    constexpr Attribute STALE_ATTRIBUTE = 0x4E;  // yellow on dark red
    output.set_attribute(STALE_ATTRIBUTE);
    for (int line = 0; line < 30; ++line) {
        output.write(std::string(60, '#') + "\n");
    }
    flush_to(output, STDOUT_FILENO);

    const auto& example = testing::WORKED_EXAMPLE;
    draw_board(console, example.board, example.move_points, example.total_score);
    flush_to(output, STDOUT_FILENO);

    for (int byte = std::getchar(); byte != EOF && byte != '\n'; byte = std::getchar()) {
    }
    output.write(TERMINAL_RESTORE);
    flush_to(output, STDOUT_FILENO);
    return 0;
}
