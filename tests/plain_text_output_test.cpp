// Output into a pipe or a file: the screen's text alone, as UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "display.h"
#include "drawing_console.h"
#include "screen_golden.h"
#include "terminal_output.h"

namespace fichas {
namespace {

using Medium = TerminalOutput::Medium;

// A golden screen in the form plain output must produce: a form feed, then each line ended by a
// newline.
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
    // The question between the two drawings stays between their pages. pending() still holds
    // everything written, since nothing has taken it.
    console.write("Seguro que quieres salir [S/N]? ");
    draw_board(console, example.board, example.move_points, example.total_score);
    EXPECT_EQ(console.output().pending(),
              page_of(example) + "Seguro que quieres salir [S/N]? " + page_of(example));
}

TEST(PlainTextOutput, SendsNoEscapeSequenceOnAnyPath) {
    TerminalOutput output(Medium::plain_text);
    output.set_attribute(0x1F);
    output.write("a\n");
    output.clear();
    output.repaint();
    output.set_attribute(0x4F);
    output.write("\xB3");
    // clear adds only a form feed, while repaint and the attribute changes add nothing, and the
    // byte 0xB3 comes out as three UTF-8 bytes.
    EXPECT_EQ(output.take_frame(), "a\n\f\xE2\x94\x82");
    // take_frame hands over all pending text and leaves none behind.
    EXPECT_EQ(output.pending(), "");
}

}  // namespace
}  // namespace fichas
