// Frames drawn as their changes: replayed on a terminal model after the
// screen before them, the changes must leave exactly the screen that
// drawing the frame whole leaves, text, colours and cursor. And whenever the
// game cannot know what the terminal shows, the frame is whole again, every
// colour stated.
#include "terminal_frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "display.h"
#include "recording_console.h"
#include "screen_golden.h"
#include "terminal_model.h"
#include "terminal_output.h"

namespace fichas {
namespace {

using testing::TerminalModel;
using testing::WORKED_EXAMPLE;

using Drawing = std::function<void(Console&)>;

Drawing board_screen(const Board& board, std::int32_t move_points, std::int32_t total_score) {
    return [=](Console& console) { draw_board(console, board, move_points, total_score); };
}

const Drawing WORKED = board_screen(WORKED_EXAMPLE.board, 12, 1236);

// The worked example after a move to the left: tiles moved, one joined, a
// new one placed.
const Drawing AFTER_A_MOVE = board_screen({2, 4, 2, EMPTY_CELL,                     //
                                           16, EMPTY_CELL, EMPTY_CELL, EMPTY_CELL,  //
                                           128, 2048, EMPTY_CELL, EMPTY_CELL,       //
                                           EMPTY_CELL, EMPTY_CELL, EMPTY_CELL, EMPTY_CELL},
                                          0, 1236);

// Lines of text, each in the attribute before it.
Drawing text_screen(std::vector<std::pair<Attribute, std::string>> pieces) {
    return [pieces = std::move(pieces)](Console& console) {
        console.clear();
        for (const auto& [attribute, text] : pieces) {
            console.set_attribute(attribute);
            console.write(text);
        }
    };
}

Drawing with_question(const Drawing& screen) {
    return [screen](Console& console) {
        screen(console);
        console.write("Seguro que quieres salir [S/N]? ");
    };
}

ScreenText written(const Drawing& drawing) {
    RecordingConsole console;
    drawing(console);
    return console.screen_text();
}

std::string shown(const TerminalModel& screen) {
    std::string text;
    for (int row = 0; row < screen.rows(); ++row) {
        text += screen.row_text(row) + "\n";
    }
    return text;
}

struct PairCase {
    const char* name;
    Drawing first;
    Drawing next;
    WindowSize window = {25, 80};
};

void PrintTo(const PairCase& pair, std::ostream* out) { *out << pair.name; }

class FrameChanges : public ::testing::TestWithParam<PairCase> {};

TEST_P(FrameChanges, LeaveTheScreenThatTheWholeFrameLeaves) {
    const PairCase& pair = GetParam();
    Frame first;
    Frame next;
    lay_out_frame(written(pair.first), pair.window, first);
    lay_out_frame(written(pair.next), pair.window, next);
    std::string first_whole;
    encode_frame(nullptr, first, "\n", first_whole);
    std::string changes;
    encode_frame(&first, next, "\n", changes);
    std::string next_whole;
    encode_frame(nullptr, next, "\n", next_whole);

    TerminalModel by_changes(pair.window.rows, pair.window.columns);
    by_changes.play(first_whole);
    by_changes.play(changes);
    TerminalModel drawn_whole(pair.window.rows, pair.window.columns);
    drawn_whole.play(first_whole);
    drawn_whole.play(next_whole);
    EXPECT_TRUE(by_changes.same_screen(drawn_whole)) << "by changes:\n"
                                                     << shown(by_changes) << "whole:\n"
                                                     << shown(drawn_whole);
    EXPECT_EQ(by_changes.scrolled_lines(), 0);
    EXPECT_EQ(by_changes.wrapped_lines(), 0);
    EXPECT_LT(changes.size(), next_whole.size());
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, FrameChanges,
    ::testing::Values(
        PairCase{"TilesThatMove", WORKED, AFTER_A_MOVE},
        PairCase{"AScoreThatChanges", WORKED, board_screen(WORKED_EXAMPLE.board, 4, 1240)},
        PairCase{"ALineThatGetsShorter", board_screen(WORKED_EXAMPLE.board, 123456, 99999999),
                 WORKED},
        PairCase{"ALineThatGetsLonger", WORKED,
                 board_screen(WORKED_EXAMPLE.board, 123456, 99999999)},
        PairCase{"OnlyColoursThatChange",
                 text_screen({{0x1F, "abc"}, {0x0F, "\nde"}, {0x2F, "f\n"}, {0x0F, "g"}}),
                 text_screen({{0x4F, "abc"}, {0x0F, "\nde"}, {0x5F, "f\n"}, {0x0F, "g"}})},
        PairCase{"ALineErasedInOtherColours", text_screen({{0x0F, "ab"}, {0x1F, "\nc"}}),
                 text_screen({{0x0F, "ab"}, {0x2F, "\nc"}})},
        PairCase{"FewerLines", text_screen({{0x0F, "a\nb\nc\nd"}}), text_screen({{0x0F, "a\nb"}})},
        PairCase{"AQuestionAddedBelow", WORKED, with_question(WORKED)},
        PairCase{"ATileBeyondThePalette", WORKED,
                 board_screen({65536, EMPTY_CELL, EMPTY_CELL, 4,        //
                               EMPTY_CELL, 16, EMPTY_CELL, EMPTY_CELL,  //
                               128, EMPTY_CELL, 2048, 131072,           //
                               EMPTY_CELL, EMPTY_CELL, EMPTY_CELL, EMPTY_CELL},
                              12, 1236)},
        PairCase{"AWindowSmallerThanTheFrame", WORKED, AFTER_A_MOVE, {10, 20}},
        PairCase{"AWindowOfOneRow", WORKED, AFTER_A_MOVE, {1, 40}},
        PairCase{"AWindowAsWideAsTheGrid", WORKED, AFTER_A_MOVE, {25, 29}}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame read back as runs of text, each line ending in the colours its
// rest is blank in, and the colours in force after it.
std::vector<TextRun> runs_of(const Frame& frame) {
    std::vector<TextRun> runs;
    const auto append = [&](CellColours colours, std::string_view text) {
        const std::optional<Attribute> attribute =
            colours == NO_COLOURS ? std::nullopt : std::optional<Attribute>(colours);
        if (runs.empty() || runs.back().attribute != attribute) {
            runs.push_back({attribute, ""});
        }
        runs.back().text += text;
    };
    for (std::size_t row = 0; row < frame.rows.size(); ++row) {
        const FrameCell* cells = frame.cells.data() + row * static_cast<std::size_t>(frame.stride);
        for (int column = 0; column < frame.rows[row].length; ++column) {
            append(cells[column].colours, std::string(1, cells[column].byte));
        }
        if (row + 1 < frame.rows.size()) {
            append(frame.rows[row].blank, "\n");
        }
    }
    append(frame.final_colours, "");
    return runs;
}

struct LayoutCase {
    const char* name;
    std::vector<TextRun> runs;
    WindowSize window;
    std::vector<TextRun> shown;
};

void PrintTo(const LayoutCase& layout, std::ostream* out) { *out << layout.name; }

class FrameLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FrameLayout, KeepsWhatTheWindowShows) {
    ScreenText screen;
    for (const TextRun& run : GetParam().runs) {
        screen.set_attribute(*run.attribute);
        screen.write(run.text);
    }
    Frame frame;
    lay_out_frame(screen, GetParam().window, frame);
    EXPECT_EQ(runs_of(frame), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameLayout,
    ::testing::Values(
        LayoutCase{"FitsWhole", {{0x0F, "ab\ncd"}}, {2, 2}, {{0x0F, "ab\ncd"}}},
        LayoutCase{"CutAtTheWidthAcrossRuns",
                   {{0x0F, "ab"}, {0x1F, "cd\ne"}},
                   {5, 3},
                   {{0x0F, "ab"}, {0x1F, "c\ne"}}},
        LayoutCase{"AttributeOfATextCutAwayKept",
                   {{0x0F, "abc"}, {0x1F, ""}},
                   {5, 2},
                   {{0x0F, "ab"}, {0x1F, ""}}},
        LayoutCase{"TallerKeepsTheTopAndTheLastTwoLines",
                   {{0x0F, "1\n2\n3\n4\n5\n"}, {0x1F, "?"}},
                   {4, 9},
                   {{0x0F, "1\n2\n5\n"}, {0x1F, "?"}}},
        LayoutCase{"OneRowShowsTheLastLineAlone", {{0x0F, "1\n2\n3"}}, {1, 9}, {{0x0F, "3"}}},
        LayoutCase{"TwoRowsShowTheLastTwoLines", {{0x0F, "1\n2\n3"}}, {2, 9}, {{0x0F, "2\n3"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A tile beyond the palette at the end of a row that grows while the
// score stays: the frame's only change is the tile and the bar after it,
// in reverse video, and the frame ends in it. The frame after it, by its
// changes or whole, must not inherit it.
Drawing board_with_last_tile(std::int32_t tile, std::int32_t move_points,
                             std::int32_t total_score) {
    return board_screen({EMPTY_CELL, 4, EMPTY_CELL, tile,                  //
                         EMPTY_CELL, 16, EMPTY_CELL, EMPTY_CELL,           //
                         128, EMPTY_CELL, 2048, EMPTY_CELL,                //
                         EMPTY_CELL, EMPTY_CELL, EMPTY_CELL, EMPTY_CELL},  //
                        move_points, total_score);
}

TEST(FramesInARow, FollowOneThatEndedInReverseVideo) {
    const WindowSize window{25, 80};
    const Drawing drawings[] = {board_with_last_tile(65536, 12, 1236),
                                board_with_last_tile(131072, 12, 1236),
                                board_with_last_tile(131072, 4, 1240)};
    Frame frames[3];
    for (int i = 0; i < 3; ++i) {
        lay_out_frame(written(drawings[i]), window, frames[i]);
    }
    std::string by_changes;
    encode_frame(nullptr, frames[0], "\n", by_changes);
    encode_frame(&frames[0], frames[1], "\n", by_changes);
    std::string repainted = by_changes;
    encode_frame(nullptr, frames[2], "\n", repainted);
    encode_frame(&frames[1], frames[2], "\n", by_changes);
    std::string alone;
    encode_frame(nullptr, frames[2], "\n", alone);

    TerminalModel expected(window.rows, window.columns);
    expected.play(alone);
    for (const std::string* bytes : {&by_changes, &repainted}) {
        TerminalModel screen(window.rows, window.columns);
        screen.play(*bytes);
        EXPECT_TRUE(screen.same_screen(expected)) << shown(screen);
    }
}

// The erase below a whole frame whose last line fills the window starts on
// the row below: where the cursor waits, on that line's last column, it
// would take the last character.
TEST(WholeFrame, KeepsTheLastCharacterOfALastLineThatFillsTheWindow) {
    for (const WindowSize window : {WindowSize{2, 4}, WindowSize{3, 4}}) {
        Frame frame;
        lay_out_frame(written(text_screen({{0x0F, "ab\ncdef"}})), window, frame);
        std::string bytes;
        encode_frame(nullptr, frame, "\n", bytes);
        TerminalModel screen(window.rows, window.columns);
        screen.play(bytes);
        EXPECT_EQ(screen.row_text(0), "ab");
        EXPECT_EQ(screen.row_text(1), "cdef") << window.rows << " rows";
    }
}

// Two frames of one game through the output, and what the terminal shows.
class OutputFrames : public ::testing::Test {
protected:
    OutputFrames() { output_.set_window(WindowSize{25, 80}); }

    std::string draw(const Drawing& drawing) {
        struct Into : Console {
            TerminalOutput* output;
            void clear() override { output->clear(); }
            void set_attribute(Attribute word) override { output->set_attribute(word); }
            void write(std::string_view bytes) override { output->write(bytes); }
            void flush() override {}
            void sync() override {}
            int read_key() override { return END_OF_INPUT; }
            int read_byte() override { return END_OF_INPUT; }
            int peek_byte() override { return END_OF_INPUT; }
        } console;
        console.output = &output_;
        drawing(console);
        return output_.take_frame();
    }

    // The screen that `bytes` alone leave on a fresh terminal.
    static TerminalModel screen_of(const std::string& bytes) {
        TerminalModel screen(25, 80);
        screen.play(bytes);
        return screen;
    }

    TerminalOutput output_{TerminalOutput::Medium::terminal,
                           TerminalOutput::LineEnd::lf,
                           {},
                           TerminalOutput::Frames::changes};
};

// The worked example's colours on `screen`: bright white text on the
// background of each cell's mark, and the rest of every line black.
void expect_worked_example_colours(const TerminalModel& screen) {
    static const std::map<char, int> BACKGROUNDS = {
        {'.', 40}, {'1', 44}, {'2', 42}, {'4', 41}, {'7', 47}, {'B', 106},
    };
    for (std::size_t line = 0; line < WORKED_EXAMPLE.colours.size(); ++line) {
        const std::string_view marks = WORKED_EXAMPLE.colours[line];
        for (int column = 0; column < screen.columns(); ++column) {
            const testing::ModelCell& cell = screen.cell(static_cast<int>(line), column);
            const auto at = static_cast<std::size_t>(column);
            SCOPED_TRACE("line " + std::to_string(line + 1) + ", column " +
                         std::to_string(column + 1));
            ASSERT_EQ(cell.background, at < marks.size() ? BACKGROUNDS.at(marks[at]) : 40);
            ASSERT_EQ(cell.foreground, 97);
        }
    }
}

// Another program's output that resets the colours, as a background job's
// or a message's may.
constexpr std::string_view OTHER_PROGRAM = "\x1b[0m\r\nMensaje de otro programa\x1b[0m";

// A repaint states every colour of the screen, whatever an earlier frame
// left in force.
TEST_F(OutputFrames, ARepaintGivesTheColoursBack) {
    TerminalModel screen(25, 80);
    const std::string first = draw(WORKED);
    screen.play(first);
    screen.play(OTHER_PROGRAM);
    output_.repaint();
    screen.play(output_.take_frame());
    EXPECT_TRUE(screen.same_screen(screen_of(first))) << shown(screen);
    expect_worked_example_colours(screen);
}

// Text written below a frame may have scrolled it, and colours may have
// been reset meanwhile: the next frame is whole.
TEST_F(OutputFrames, AfterAQuestionTheNextFrameIsWhole) {
    TerminalModel screen(25, 80);
    screen.play(draw(WORKED));
    output_.write("Seguro que quieres salir [S/N]? ");
    screen.play(output_.take_frame());
    screen.play(OTHER_PROGRAM);
    const std::string again = draw(WORKED);
    screen.play(again);
    EXPECT_TRUE(screen.same_screen(screen_of(again))) << shown(screen);
    expect_worked_example_colours(screen);
}

// Colours sent with a frame may be reset by another program while the game
// waits: a question written below the frame states its colours again.
TEST_F(OutputFrames, TextBelowASentFrameStatesItsColours) {
    TerminalModel screen(25, 80);
    screen.play(draw(WORKED));
    screen.play(OTHER_PROGRAM);
    output_.write("Seguro que quieres salir [S/N]? ");
    screen.play(output_.take_frame());
    const testing::ModelCell& mark = screen.cell(screen.cursor_row(), screen.cursor_column() - 2);
    ASSERT_EQ(mark.character, "?");
    EXPECT_EQ(mark.foreground, 97);
    EXPECT_EQ(mark.background, 40);
}

TEST_F(OutputFrames, TheFrameAfterAFrameIsItsChanges) {
    const std::string first = draw(WORKED);
    const std::string next = draw(AFTER_A_MOVE);
    EXPECT_EQ(next.find("\x1b[H"), std::string::npos) << "drawn from the top-left corner";
    TerminalModel screen = screen_of(first);
    screen.play(next);
    std::string whole = first;
    output_.repaint();
    whole += output_.take_frame();
    EXPECT_TRUE(screen.same_screen(screen_of(whole)));
}

// As for Wine's console, unless changes are asked for.
TEST_F(OutputFrames, EveryFrameIsWholeByDefault) {
    output_ = TerminalOutput();
    output_.set_window(WindowSize{25, 80});
    const std::string first = draw(WORKED);
    EXPECT_EQ(draw(WORKED), first);
}

TEST_F(OutputFrames, AWindowOfAnotherSizeGetsAWholeFrame) {
    draw(WORKED);
    output_.set_window(WindowSize{30, 100});
    EXPECT_NE(draw(AFTER_A_MOVE).find("\x1b[H"), std::string::npos);
}

}  // namespace
}  // namespace fichas
