// The screen's text as runs, the same text laid out as console cells, and
// the plain-text form of it for files on Windows.
#include "screen_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display.h"
#include "screen_cells.h"
#include "screen_golden.h"
#include "terminal_output.h"

namespace fichas {
namespace {

// A run starts at each set_attribute call; text before any attribute gets nullopt, an attribute
// replaced before any text leaves no run, and an attribute set last still opens an empty run at
// the end.
TEST(ScreenText, StartsARunAtEachAttributeThatTextFollows) {
    ScreenText screen;
    screen.write("antes ");
    screen.set_attribute(0x1F);
    screen.set_attribute(0x2F);  // replaced before any text: no empty run
    screen.write("a");
    screen.write("b");
    // No text follows this one, yet it still ends the list as an empty run.
    screen.set_attribute(0x0F);
    EXPECT_EQ(screen.runs(),
              (std::vector<TextRun>{{std::nullopt, "antes "}, {0x2F, "ab"}, {0x0F, ""}}));
}

TEST(ScreenText, ClearKeepsTheAttributeInForce) {
    // A new screen reports empty(); once cleared it no longer does.
    ScreenText screen;
    EXPECT_TRUE(screen.empty());
    screen.set_attribute(0x4F);
    screen.write("x");
    // Clearing drops the runs but keeps 0x4F in force, so "y" lands in a run of that attribute.
    screen.clear();
    EXPECT_FALSE(screen.empty());
    screen.write("y");
    EXPECT_EQ(screen.runs(), (std::vector<TextRun>{{0x4F, "y"}}));
}

// Words above the console's colours show black on bright white everywhere.
TEST(ShownAttribute, KeepsThePaletteAndMapsWhatIsBeyondIt) {
    // Values up to 0xFF pass unchanged; 0x100 and 0x1EF both become 0xF0.
    EXPECT_EQ(shown_attribute(0x0F), 0x0F);
    EXPECT_EQ(shown_attribute(0xFF), 0xFF);
    EXPECT_EQ(shown_attribute(0x100), 0xF0);
    EXPECT_EQ(shown_attribute(0x1EF), 0xF0);
}

// Each row of cells as text, for comparing with readable lines.
std::vector<std::u16string> rows_of(const ScreenCells& screen) {
    std::vector<std::u16string> rows;
    for (int row = 0; row < screen.rows; ++row) {
        std::u16string text;
        for (int column = 0; column < screen.columns; ++column) {
            // Cells are stored row by row: with 3 columns, row 1 column 2 is index 1*3+2 = 5.
            text += screen.cells[static_cast<std::size_t>(row * screen.columns + column)].character;
        }
        rows.push_back(text);
    }
    return rows;
}

struct LayoutCase {
    const char* name;
    std::vector<TextRun> runs;
    int buffer_columns;
    int buffer_rows;
    std::vector<std::u16string> rows;
    int cursor_row;
    int cursor_column;
};

// Names the case in gtest's output instead of printing its bytes.
void PrintTo(const LayoutCase& layout, std::ostream* out) { *out << layout.name; }

class CellLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CellLayout, PlacesTextFromTheTopLeftCornerWithoutWrapping) {
    const LayoutCase& layout = GetParam();
    // The last argument is the attribute that text written before any attribute takes.
    const ScreenCells screen =
        lay_out_cells(layout.runs, layout.buffer_columns, layout.buffer_rows, 0x07);
    EXPECT_EQ(rows_of(screen), layout.rows);
    EXPECT_EQ(screen.cursor_row, layout.cursor_row);
    EXPECT_EQ(screen.cursor_column, layout.cursor_column);
    // The cells form a full rectangle of rows by columns.
    EXPECT_EQ(screen.cells.size(), static_cast<std::size_t>(screen.rows * screen.columns));
}

// The layout is as wide as its longest line, with shorter lines padded with blanks; a final
// newline adds an empty row; lines past the buffer's width are cut; rows past its height are
// dropped; nothing written gives one empty row. The cursor sits after the last character, but
// stays in the last column when a line fills the width: with 4 columns, column 3. High code-page
// bytes become their UTF-16 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, CellLayout,
    ::testing::Values(
        LayoutCase{
            "Lines", {{0x0F, "ab\n\xB3\xC4\xDA\nc"}}, 80, 25, {u"ab ", u"│─┌", u"c  "}, 2, 1},
        LayoutCase{"EndsAfterANewline", {{0x0F, "ab\n"}}, 80, 25, {u"ab", u"  "}, 1, 0},
        LayoutCase{"CutAtTheBufferWidth", {{0x0F, "abcdef\nxy"}}, 4, 25, {u"abcd", u"xy  "}, 1, 2},
        LayoutCase{"FullLastLineKeepsTheCursorInside", {{0x0F, "abcdef"}}, 4, 25, {u"abcd"}, 0, 3},
        LayoutCase{"RowsBelowTheBufferLeftOut", {{0x0F, "a\nb\nc\nd"}}, 80, 2, {u"a", u"b"}, 1, 1},
        LayoutCase{"NothingWritten", {}, 80, 25, {u""}, 0, 0},
        LayoutCase{"HighHalfOfTheCodePage", {{0x0F, "\x80\xA4\xFF"}}, 80, 25, {u"Çñ\u00A0"}, 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Every cell of the worked example in its colour: the map of the golden
// screen, read back from the cells' attributes.
TEST(CellLayout, ColoursEachCellOfTheWorkedExample) {
    const auto& example = testing::WORKED_EXAMPLE;
    ScreenText screen;
    screen.clear();
    // A console that sends draw_board's clears, attributes and text into `screen`; every read
    // returns END_OF_INPUT, as drawing reads nothing.
    struct : Console {
        ScreenText* screen;
        void clear() override { screen->clear(); }
        void set_attribute(Attribute word) override { screen->set_attribute(word); }
        void write(std::string_view bytes) override { screen->write(bytes); }
        void flush() override {}
        void sync() override {}
        int read_key() override { return END_OF_INPUT; }
        int read_byte() override { return END_OF_INPUT; }
        int peek_byte() override { return END_OF_INPUT; }
    } into_runs;
    into_runs.screen = &screen;
    draw_board(into_runs, example.board, example.move_points, example.total_score);
    const ScreenCells cells = lay_out_cells(screen.runs(), 80, 25, 0x07);
    // The drawn screen takes 22 rows of the 80 by 25 buffer.
    ASSERT_EQ(cells.rows, 22);
    for (std::size_t line = 0; line < example.colours.size(); ++line) {
        std::string marks;
        for (std::size_t column = 0; column < example.colours[line].size(); ++column) {
            // colour_mark turns each cell's attribute into a mark, so a whole line compares with
            // the golden colour map's line.
            marks += testing::colour_mark(
                cells.cells[line * static_cast<std::size_t>(cells.columns) + column].attribute);
        }
        EXPECT_EQ(marks, example.colours[line]) << "line " << line + 1;
    }
}

TEST(CellLayout, TextBeforeAnyAttributeTakesTheBlankOneAndWordsShowAsShown) {
    // "a" has no attribute, so it takes 0x1E from the call; 0x10F lies beyond the palette and
    // shows as 0xF0.
    const ScreenCells screen = lay_out_cells({{std::nullopt, "a"}, {0x10F, "b"}}, 80, 25, 0x1E);
    EXPECT_EQ(screen.cells, (std::vector<ConsoleCell>{{u'a', 0x1E}, {u'b', 0xF0}}));
}

TEST(PlainTextCrLf, EndsEachLineWithCrLfAndEachClearWithAFormFeed) {
    // Plain text with CR LF line ends: each LF is written as CR LF, a clear as a form feed, an
    // attribute as nothing, and the code-page byte 0xB3 as its three-byte UTF-8 form.
    TerminalOutput output(TerminalOutput::Medium::plain_text, TerminalOutput::LineEnd::crlf);
    output.write("a\n");
    output.clear();
    output.set_attribute(0x1F);
    output.write("\xB3\n");
    EXPECT_EQ(output.take_frame(), "a\r\n\f\xE2\x94\x82\r\n");
    // take_frame hands over everything written, leaving nothing pending.
    EXPECT_EQ(output.pending(), "");
}

}  // namespace
}  // namespace fichas
