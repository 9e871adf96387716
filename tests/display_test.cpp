/*
 * Tests draw_board and draw_rule by recording a drawing on a RecordingConsole and comparing it
 * with golden screens. shown turns the recorded runs into text lines in golden notation plus a
 * colour map with one mark per character, so tests can check text and attributes column by column.
 * Other tests inspect the raw event list: one clear first, the normal attribute set next,
 * attributes set and restored around each cell's inside, and a flush after each line end.
 * ScreenLine cases cover widths, signs and extreme values, and CellAttribute the attribute chosen
 * for each value.
 */
#include "display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "board_notation.h"
#include "recording_console.h"
#include "screen_golden.h"

namespace fichas {
namespace {

using testing::colour_mark;
using testing::shown_text;
using testing::WORKED_EXAMPLE;
using Event = RecordingConsole::Event;

// What a recorded drawing shows, line by line, in the notation of the
// golden screens.
struct Drawn {
    std::vector<std::string> lines;
    std::vector<std::string> colours;
    std::string line_end_colours;  // the mark each newline was written in
};

// Splits the runs at each newline into a text line and a colour line, marking a run with no
// attribute as START_ATTRIBUTE. Each byte is turned into golden notation on its own, so a one-byte
// glyph becomes its shown text while its colour line still gets one mark.
Drawn shown(const RecordingConsole& console) {
    Drawn drawn;
    std::string line;
    std::string colours;
    for (const TextRun& run : console.screen_runs()) {
        const char mark = colour_mark(run.attribute.value_or(RecordingConsole::START_ATTRIBUTE));
        for (const char byte : run.text) {
            if (byte == '\n') {
                drawn.lines.push_back(std::exchange(line, {}));
                drawn.colours.push_back(std::exchange(colours, {}));
                drawn.line_end_colours += mark;
            } else {
                line += shown_text(std::string_view(&byte, 1));
                colours += mark;
            }
        }
    }
    // Every drawing must end with a line end; text after the last one would otherwise be dropped
    // from lines without notice.
    EXPECT_EQ(line, "") << "text after the last line end";
    return drawn;
}

Drawn shown_drawing(const Board& board, std::int32_t move_points, std::int32_t total_score) {
    RecordingConsole console;
    draw_board(console, board, move_points, total_score);
    return shown(console);
}

void draw_worked_example(Console& console) {
    draw_board(console, WORKED_EXAMPLE.board, WORKED_EXAMPLE.move_points,
               WORKED_EXAMPLE.total_score);
}

std::size_t count_events(const RecordingConsole& console, Event::Kind kind) {
    return static_cast<std::size_t>(
        std::count_if(console.events().begin(), console.events().end(),
                      [kind](const Event& event) { return event.kind == kind; }));
}

TEST(WorkedExample, ShowsTheGoldenLines) {
    const Drawn drawn =
        shown_drawing(WORKED_EXAMPLE.board, WORKED_EXAMPLE.move_points, WORKED_EXAMPLE.total_score);
    EXPECT_EQ(drawn.lines,
              std::vector<std::string>(WORKED_EXAMPLE.lines.begin(), WORKED_EXAMPLE.lines.end()));
}

TEST(WorkedExample, ColoursEveryColumnAsTheGoldenMap) {
    const Drawn drawn =
        shown_drawing(WORKED_EXAMPLE.board, WORKED_EXAMPLE.move_points, WORKED_EXAMPLE.total_score);
    EXPECT_EQ(drawn.colours, std::vector<std::string>(WORKED_EXAMPLE.colours.begin(),
                                                      WORKED_EXAMPLE.colours.end()));
    // All 21 newlines are written in the normal attribute, so no colour runs past a line's end.
    EXPECT_EQ(drawn.line_end_colours, std::string(21, '.'));
}

TEST(WorkedExample, WritesItsBytesWithOneByteGlyphs) {
    RecordingConsole console;
    draw_worked_example(console);
    std::string expected;
    for (const auto line : WORKED_EXAMPLE.lines) {
        expected += line;
        expected += '\n';
    }
    // The golden lines hold the shown form of each box glyph. Replacing each with its one-byte
    // code gives the bytes the console received. The search resumes one past the replacement,
    // which is now a single byte.
    for (const auto& glyph : testing::BOX_GLYPHS) {
        for (auto at = expected.find(glyph.shown); at != std::string::npos;
             at = expected.find(glyph.shown, at + 1)) {
            expected.replace(at, glyph.shown.size(), 1, glyph.cp437);
        }
    }
    EXPECT_EQ(console.text(), expected);
    EXPECT_EQ(console.text().size(), 575U);
}

TEST(WorkedExample, ClearsThenMakes97AttributeChangesEndingInTheNormalOne) {
    RecordingConsole console;
    draw_worked_example(console);
    const auto& events = console.events();
    // 97 is one opening change to the normal attribute plus a set and a restore for each of the 48
    // cell insides counted in the next test.
    ASSERT_GE(events.size(), 2U);
    EXPECT_EQ(events[0].kind, Event::Kind::clear);
    EXPECT_EQ(events[1].kind, Event::Kind::attribute);
    EXPECT_EQ(events[1].attribute, NORMAL_ATTRIBUTE);
    EXPECT_EQ(count_events(console, Event::Kind::clear), 1U);
    EXPECT_EQ(count_events(console, Event::Kind::attribute), 97U);
    EXPECT_EQ(console.attribute(), NORMAL_ATTRIBUTE);
}

// Each cell's inside has its attribute set before it and the normal one
// set back after it, empty cells included.
TEST(WorkedExample, SetsAndRestoresTheAttributeAroundEveryInside) {
    RecordingConsole console;
    draw_worked_example(console);
    const auto& events = console.events();
    int insides = 0;
    // A match is the one-byte text "\xB3" immediately followed by an attribute change. The loop
    // bound keeps events[i + 2] in range, and the ASSERT guards events[i + 3].
    for (std::size_t i = 1; i + 2 < events.size(); ++i) {
        if (events[i].kind == Event::Kind::text && events[i].text == "\xB3" &&
            events[i + 1].kind == Event::Kind::attribute) {
            ++insides;
            EXPECT_EQ(events[i + 2].kind, Event::Kind::text);
            ASSERT_LT(i + 3, events.size());
            EXPECT_EQ(events[i + 3].kind, Event::Kind::attribute);
            EXPECT_EQ(events[i + 3].attribute, NORMAL_ATTRIBUTE);
        }
    }
    // 48 is three lines for each of the 16 cells.
    EXPECT_EQ(insides, 48);
}

TEST(WorkedExample, FlushesAfterEveryLineEnd) {
    RecordingConsole console;
    draw_worked_example(console);
    const auto& events = console.events();
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Each line end must be followed at once by a flush event, not just by some later flush.
        if (events[i].kind == Event::Kind::text && events[i].text.ends_with('\n')) {
            ASSERT_LT(i + 1, events.size());
            EXPECT_EQ(events[i + 1].kind, Event::Kind::flush) << "after event " << i;
        }
    }
    // 21 flushes, one per drawn line, and the drawing ends on one.
    EXPECT_EQ(count_events(console, Event::Kind::flush), 21U);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, Event::Kind::flush);
}

// Even on an empty board each inside is bracketed by attribute changes, all to the normal
// attribute. That gives the same 97 changes and 575 bytes as the worked example.
TEST(Display, DrawsAnEmptyBoardAllInTheNormalAttribute) {
    RecordingConsole console;
    draw_board(console, testing::parse_board("_ _ _ _ / _ _ _ _ / _ _ _ _ / _ _ _ _"), 0, 0);
    EXPECT_TRUE(std::all_of(console.text_attributes().begin(), console.text_attributes().end(),
                            [](Attribute word) { return word == NORMAL_ATTRIBUTE; }));
    for (const Event& event : console.events()) {
        if (event.kind == Event::Kind::attribute) {
            EXPECT_EQ(event.attribute, NORMAL_ATTRIBUTE);
        }
    }
    EXPECT_EQ(count_events(console, Event::Kind::attribute), 97U);
    EXPECT_EQ(console.text().size(), 575U);
}

// Each call clears once, and nothing of the first drawing, with its zero points, may remain in
// what shown reports.
TEST(Display, RedrawingShowsOnlyTheNewScreen) {
    RecordingConsole console;
    draw_board(console, WORKED_EXAMPLE.board, 0, 0);
    draw_board(console, WORKED_EXAMPLE.board, WORKED_EXAMPLE.move_points,
               WORKED_EXAMPLE.total_score);
    EXPECT_EQ(count_events(console, Event::Kind::clear), 2U);
    EXPECT_EQ(shown(console).lines,
              std::vector<std::string>(WORKED_EXAMPLE.lines.begin(), WORKED_EXAMPLE.lines.end()));
}

// The 0x4F set beforehand is the only attribute event, so draw_rule sets none of its own, and all
// 30 bytes, newline included, carry 0x4F. The count is the left end, then for each of four cells
// six fill bytes followed by a joint or, after the last cell, the right end, then the newline: 1 +
// 4 × 7 + 1 = 30.
TEST(DrawRule, WritesInTheAttributeInForceAndChangesNone) {
    RecordingConsole console;
    console.set_attribute(0x4F);
    draw_rule(console, 0xC3, 0xC5, 0xB4);
    EXPECT_EQ(console.text(),
              "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC5"
              "\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xB4\n");
    EXPECT_EQ(count_events(console, Event::Kind::attribute), 1U);
    EXPECT_EQ(console.text_attributes(), std::vector<Attribute>(30, 0x4F));
    EXPECT_EQ(console.events().back().kind, Event::Kind::flush);
}

// One line of a drawing: its text and its colour map.
struct LineCase {
    const char* name;
    const char* board;
    std::int32_t move_points;
    std::int32_t total_score;
    int line;  // counted from 1
    std::string_view text;
    std::string_view colours;
};

std::ostream& operator<<(std::ostream& out, const LineCase& c) { return out << c.name; }

// Each case's colours string has one mark per shown character. The mark is '.' for the normal
// attribute and otherwise follows the tile's power of two, as the cases show: 3 gives 1, 8 gives
// 3, 16384 gives E, 65536 gives G and 2147483647 gives U.
class ScreenLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ScreenLine, ShowsTheTextInItsColours) {
    const LineCase& c = GetParam();
    const Drawn drawn = shown_drawing(testing::parse_board(c.board), c.move_points, c.total_score);
    ASSERT_EQ(drawn.lines.size(), 21U);
    const auto index = static_cast<std::size_t>(c.line - 1);
    EXPECT_EQ(drawn.lines[index], c.text);
    EXPECT_EQ(drawn.colours[index], c.colours);
    EXPECT_EQ(drawn.line_end_colours, std::string(21, '.'));
}

constexpr const char* EMPTY = "_ _ _ _ / _ _ _ _ / _ _ _ _ / _ _ _ _";
constexpr const char* WIDE_ROW = "16384 _ _ 2 / _ _ _ _ / _ _ _ _ / _ _ _ _";
// All 29 columns in the normal attribute, as on a line whose cells are empty, zero or negative.
constexpr std::string_view PLAIN_29 = ".............................";

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ScreenLine,
    ::testing::Values(
        LineCase{"empty_board_header", EMPTY, 0, 0, 2, "     0         Total:      0",
                 "............................"},
        LineCase{"empty_board_value_line", EMPTY, 0, 0, 13, "│      │      │      │      │",
                 PLAIN_29},
        LineCase{"zero_is_a_tile_on_black", "0 _ _ _ / _ _ _ _ / _ _ _ _ / _ _ _ _", 0, 0, 5,
                 "│    0 │      │      │      │", PLAIN_29},
        LineCase{"negative_tile_with_its_sign", "_ -2 _ _ / _ _ _ _ / _ _ _ _ / _ _ _ _", 0, 0, 5,
                 "│      │   -2 │      │      │", PLAIN_29},
        LineCase{"three_takes_the_background_of_two", "_ _ _ _ / 3 _ _ _ / _ _ _ _ / _ _ _ _", 0, 0,
                 9, "│    3 │      │      │      │", ".111111......................"},
        LineCase{"bottom_right_cell", "_ _ _ _ / _ _ _ _ / _ _ _ _ / _ _ _ 8", 0, 0, 17,
                 "│      │      │      │    8 │", "......................333333."},
        LineCase{"wide_value_widens_its_line", WIDE_ROW, 0, 0, 5, "│ 16384 │      │      │    2 │",
                 ".EEEEEEE...............111111."},
        LineCase{"wide_value_leaves_the_spacer_line", WIDE_ROW, 0, 0, 6,
                 "│      │      │      │      │", ".EEEEEE...............111111."},
        LineCase{"wide_value_leaves_the_rule", WIDE_ROW, 0, 0, 7, "├──────┼──────┼──────┼──────┤",
                 PLAIN_29},
        LineCase{"wide_negative_value", "_ -1024 _ _ / _ _ _ _ / _ _ _ _ / _ _ _ _", 0, 0, 5,
                 "│      │ -1024 │      │      │", ".............................."},
        LineCase{"lowest_value", "_ _ _ _ / _ _ _ _ / _ _ -2147483648 _ / _ _ _ _", 0, 0, 13,
                 "│      │      │ -2147483648 │      │", "...................................."},
        LineCase{"tile_32768_in_its_own_text_colour", "_ _ _ 32768 / _ _ _ _ / _ _ _ _ / _ _ _ _",
                 0, 0, 5, "│      │      │      │ 32768 │", "......................FFFFFFF."},
        LineCase{"tile_65536_beyond_0xff", "65536 _ _ _ / _ _ _ _ / _ _ _ _ / _ _ _ _", 0, 0, 5,
                 "│ 65536 │      │      │      │", ".GGGGGGG......................"},
        LineCase{"highest_value", "2147483647 _ _ _ / _ _ _ _ / _ _ _ _ / _ _ _ _", 0, 0, 6,
                 "│      │      │      │      │", ".UUUUUU......................"},
        LineCase{"highest_value_line", "2147483647 _ _ _ / _ _ _ _ / _ _ _ _ / _ _ _ _", 0, 0, 5,
                 "│ 2147483647 │      │      │      │", ".UUUUUUUUUUUU......................"},
        LineCase{"wide_points_push_the_label", EMPTY, 1234567, 1236, 2,
                 "1234567         Total:   1236", "............................."},
        LineCase{"wide_total_written_whole", EMPTY, 12, 123456789, 2,
                 "    12         Total: 123456789", "..............................."},
        LineCase{"negative_total_right_aligned", EMPTY, 12, -5, 2, "    12         Total:     -5",
                 "............................"},
        LineCase{"lowest_points", EMPTY, INT32_MIN, 0, 2, "-2147483648         Total:      0",
                 "................................."}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

struct AttributeCase {
    std::int32_t value;
    Attribute word;
};

class CellAttribute : public ::testing::TestWithParam<AttributeCase> {};

// The attribute is the exponent of the highest power of two not above the value, times 16, plus
// 0xF. For 1000 that power is 512 = 2^9, giving 9 × 16 + 15 = 0x9F. From 2^16 the exponent reaches
// 0x10, so 65536 gets 0x10F, and INT32_MAX, exponent 30, gets 0x1EF. Empty, zero and negative
// values all get 0x0F.
TEST_P(CellAttribute, IsTheBackgroundOfTheHighestPowerOfTwo) {
    EXPECT_EQ(cell_attribute(GetParam().value), GetParam().word) << "value " << GetParam().value;
}

// The first and last value of every background, and the ends of the range.
INSTANTIATE_TEST_SUITE_P(
    Values, CellAttribute,
    ::testing::Values(
        AttributeCase{EMPTY_CELL, 0x0F}, AttributeCase{0, 0x0F}, AttributeCase{-1, 0x0F},
        AttributeCase{-4096, 0x0F}, AttributeCase{INT32_MIN, 0x0F}, AttributeCase{2, 0x1F},
        AttributeCase{3, 0x1F}, AttributeCase{4, 0x2F}, AttributeCase{7, 0x2F},
        AttributeCase{8, 0x3F}, AttributeCase{15, 0x3F}, AttributeCase{16, 0x4F},
        AttributeCase{31, 0x4F}, AttributeCase{32, 0x5F}, AttributeCase{63, 0x5F},
        AttributeCase{64, 0x6F}, AttributeCase{127, 0x6F}, AttributeCase{128, 0x7F},
        AttributeCase{255, 0x7F}, AttributeCase{256, 0x8F}, AttributeCase{511, 0x8F},
        AttributeCase{512, 0x9F}, AttributeCase{1023, 0x9F}, AttributeCase{1024, 0xAF},
        AttributeCase{2047, 0xAF}, AttributeCase{2048, 0xBF}, AttributeCase{4095, 0xBF},
        AttributeCase{4096, 0xCF}, AttributeCase{8191, 0xCF}, AttributeCase{8192, 0xDF},
        AttributeCase{16383, 0xDF}, AttributeCase{16384, 0xEF}, AttributeCase{32767, 0xEF},
        AttributeCase{32768, 0xFF}, AttributeCase{65535, 0xFF}, AttributeCase{65536, 0x10F},
        AttributeCase{131071, 0x10F}, AttributeCase{131072, 0x11F},
        AttributeCase{1073741823, 0x1DF}, AttributeCase{1073741824, 0x1EF},
        AttributeCase{INT32_MAX, 0x1EF}));

}  // namespace
}  // namespace fichas
