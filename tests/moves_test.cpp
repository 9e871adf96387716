/*
 * Checks slide and merge on fixed, worked boards. Each line in the table is written from the edge
 * that tiles move toward and is placed into every line of every direction on a background that
 * cannot move, so one table tests all four directions. Whole boards, out-of-range directions, a
 * locked board and point wrap-around follow. merge is also run without a slide before it, to pin
 * down that it joins only adjacent cells and then shifts the rest of the line. Points are preset
 * to values no case expects, so each test shows that merge sets them.
 */
#include <gtest/gtest.h>

#include <climits>

#include "board.h"
#include "board_notation.h"

namespace fichas {
namespace {

using testing::board_text;
using testing::parse_board;
using testing::parse_cells;

constexpr Command DIRECTIONS[] = {UP, DOWN, RIGHT, LEFT};

// Storage index of position `position` (0 = the edge) of line `line`.
int cell_of_line(Command direction, int line, int position) {
    switch (direction) {
        case UP:
            return position * BOARD_SIZE + line;
        case DOWN:
            return (BOARD_SIZE - 1 - position) * BOARD_SIZE + line;
        case RIGHT:
            return line * BOARD_SIZE + (BOARD_SIZE - 1 - position);
        // LEFT, and any other value, reads the row from column 0 outward.
        default:
            return line * BOARD_SIZE + position;
    }
}

// A board whose line `line` in `direction` reads `cells` from the edge out;
// the other lines hold tiles that cannot move or join in that direction.
Board board_with_line(Command direction, int line, std::string_view cells) {
    // All sixteen values differ and no cell is empty, so outside the rewritten line nothing slides
    // or joins.
    Board board = parse_board("3 5 7 9 / 11 13 15 17 / 19 21 23 25 / 27 29 31 33");
    const auto values = parse_cells(cells);
    for (int position = 0; position < BOARD_SIZE; ++position) {
        // at() throws if the text holds fewer cells than a line.
        board[cell_of_line(direction, line, position)] = values.at(position);
    }
    return board;
}

struct LineCase {
    const char* before;
    const char* after_slide;
    const char* after_move;
    std::int32_t points;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.before; }

class WorkedLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(WorkedLines, MoveTheSameWayInEveryDirectionAndLine) {
    const auto& c = GetParam();
    for (Command direction : DIRECTIONS) {
        for (int line = 0; line < BOARD_SIZE; ++line) {
            SCOPED_TRACE(::testing::Message() << "direction " << direction << ", line " << line);
            Board board = board_with_line(direction, line, c.before);

            slide(board, direction);
            EXPECT_EQ(board_text(board),
                      board_text(board_with_line(direction, line, c.after_slide)));

            // Preset to -7 so that the cases expecting 0 show that merge overwrites points rather
            // than adding to them.
            std::int32_t points = -7;
            merge(board, direction, points);
            EXPECT_EQ(board_text(board),
                      board_text(board_with_line(direction, line, c.after_move)));
            EXPECT_EQ(points, c.points);
        }
    }
}

// Each tile joins at most once per move. In 2 _ 2 4 the 2s become 4, but the new 4 does not join
// the 4 behind it. In 8 4 4 4 the first pair of 4s joins, leaving 8 8 4 _.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkedLines,
    ::testing::Values(
        LineCase{"2 2 2 2", "2 2 2 2", "4 4 _ _", 8},
        LineCase{"4 4 8 8", "4 4 8 8", "8 16 _ _", 24},
        LineCase{"2 _ 2 4", "2 2 4 _", "4 4 _ _", 4}, LineCase{"8 4 4 4", "8 4 4 4", "8 8 4 _", 8},
        LineCase{"2 2 4 _", "2 2 4 _", "4 4 _ _", 4}, LineCase{"2 2 4 4", "2 2 4 4", "4 8 _ _", 12},
        LineCase{"4 2 2 _", "4 2 2 _", "4 4 _ _", 4}, LineCase{"2 2 2 _", "2 2 2 _", "4 2 _ _", 4},
        LineCase{"_ 4 4 4", "4 4 4 _", "8 4 _ _", 8}, LineCase{"2 _ _ 2", "2 2 _ _", "4 _ _ _", 4},
        LineCase{"_ _ _ 2", "2 _ _ _", "2 _ _ _", 0},
        LineCase{"2 4 8 16", "2 4 8 16", "2 4 8 16", 0},
        LineCase{"_ _ _ _", "_ _ _ _", "_ _ _ _", 0},
        // Zeros, negatives and odd values are tiles like any other.
        LineCase{"0 0 _ _", "0 0 _ _", "0 _ _ _", 0}, LineCase{"_ 0 _ 0", "0 0 _ _", "0 _ _ _", 0},
        LineCase{"-2 -2 5 5", "-2 -2 5 5", "-4 10 _ _", 6},
        LineCase{"3 3 3 _", "3 3 3 _", "6 3 _ _", 6},
        LineCase{"-8 _ -8 -16", "-8 -8 -16 _", "-16 -16 _ _", -16},
        // Doubling 2^30 wraps to -2^31, and so do the points.
        LineCase{"1073741824 1073741824 _ _", "1073741824 1073741824 _ _", "-2147483648 _ _ _",
                 INT32_MIN},
        LineCase{"-1073741824 _ -1073741824 _", "-1073741824 -1073741824 _ _", "-2147483648 _ _ _",
                 INT32_MIN},
        LineCase{"-2147483648 -2147483648 _ _", "-2147483648 -2147483648 _ _", "0 _ _ _", 0}));

struct BoardCase {
    Command direction;
    const char* after;
    std::int32_t points;
};

void PrintTo(const BoardCase& c, std::ostream* out) { *out << "direction " << c.direction; }

class WholeBoard : public ::testing::TestWithParam<BoardCase> {};

TEST_P(WholeBoard, MovesInEachDirection) {
    Board board = parse_board("2 2 4 8 / 2 _ 4 4 / _ 2 2 2 / 4 _ _ 4");
    // Trace for LEFT: the rows give 4 points (2 2), 8 (4 4), 4 (the first 2 2 of _ 2 2 2) and 8 (4
    // _ _ 4), 24 in all.
    std::int32_t points = 99;

    slide(board, GetParam().direction);
    merge(board, GetParam().direction, points);

    EXPECT_EQ(board_text(board), board_text(parse_board(GetParam().after)));
    EXPECT_EQ(points, GetParam().points);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WholeBoard,
    ::testing::Values(BoardCase{UP, "4 4 8 8 / 4 _ 2 4 / _ _ _ 2 / _ _ _ 4", 16},
                      BoardCase{DOWN, "_ _ _ 8 / _ _ _ 4 / 4 _ 8 2 / 4 4 2 4", 16},
                      BoardCase{RIGHT, "_ 4 4 8 / _ _ 2 8 / _ _ 2 4 / _ _ _ 8", 24},
                      BoardCase{LEFT, "4 4 8 _ / 2 8 _ _ / 4 2 _ _ / 8 _ _ _", 24}));

TEST(Move, DirectionOutsideTheFourMovesAsDown) {
    const Board start = parse_board("2 2 4 8 / 2 _ 4 4 / _ 2 2 2 / 4 _ _ 4");
    Board down = start;
    std::int32_t down_points = 0;
    slide(down, DOWN);
    merge(down, DOWN, down_points);

    // Values outside the four commands, including a negative one and the largest int, must give
    // the same board and points as DOWN.
    for (int value : {4, 5, 17, -1, INT_MAX}) {
        Board board = start;
        std::int32_t points = 0;
        slide(board, static_cast<Command>(value));
        merge(board, static_cast<Command>(value), points);
        EXPECT_EQ(board_text(board), board_text(down)) << value;
        EXPECT_EQ(points, down_points) << value;
    }
}

TEST(Move, BoardWithoutEmptyCellOrEqualNeighboursStaysWithNoPoints) {
    // Alternating 2 and 4 leaves no equal neighbours and no gap, so no direction changes the
    // board. Points preset to 5 must come back as 0.
    const Board start = parse_board("2 4 2 4 / 4 2 4 2 / 2 4 2 4 / 4 2 4 2");
    for (Command direction : DIRECTIONS) {
        Board board = start;
        std::int32_t points = 5;
        slide(board, direction);
        merge(board, direction, points);
        EXPECT_EQ(board, start);
        EXPECT_EQ(points, 0);
    }
}

TEST(Move, PointsOfTheFourLinesAddUpAndWrap) {
    // Row 0 makes two tiles of -2^31, whose points wrap around to 0; row 1 adds 4.
    Board board =
        parse_board("1073741824 1073741824 1073741824 1073741824 / 2 2 _ _ / _ _ _ _ / _ _ _ _");
    std::int32_t points = 0;
    slide(board, LEFT);
    merge(board, LEFT, points);
    // The four equal tiles of row 0 join in pairs from the edge, giving two tiles, not one.
    EXPECT_EQ(board_text(board),
              board_text(parse_board("-2147483648 -2147483648 _ _ / 4 _ _ _ / _ _ _ _ / _ _ _ _")));
    EXPECT_EQ(points, 4);
}

struct UnpackedCase {
    const char* before;
    const char* after;
    std::int32_t points;
};

void PrintTo(const UnpackedCase& c, std::ostream* out) { *out << c.before; }

class MergeOnUnpackedLines : public ::testing::TestWithParam<UnpackedCase> {};

TEST_P(MergeOnUnpackedLines, JoinsOnlyNeighboursWhereTheyStand) {
    for (Command direction : DIRECTIONS) {
        SCOPED_TRACE(::testing::Message() << "direction " << direction);
        Board board = board_with_line(direction, 1, GetParam().before);
        std::int32_t points = 1234;
        merge(board, direction, points);
        EXPECT_EQ(board_text(board), board_text(board_with_line(direction, 1, GetParam().after)));
        EXPECT_EQ(points, GetParam().points);
    }
}

// In 2 _ 2 4 the 2s stay apart. In _ 4 4 4 the tiles at positions 1 and 2 join and the last 4
// moves up one place, but the leading gap stays. In 2 2 _ 2 the rest of the line shifts one place
// after the join, so the gap moves rather than closes.
INSTANTIATE_TEST_SUITE_P(Table, MergeOnUnpackedLines,
                         ::testing::Values(UnpackedCase{"2 _ 2 4", "2 _ 2 4", 0},
                                           UnpackedCase{"4 _ 4 8", "4 _ 4 8", 0},
                                           UnpackedCase{"_ 4 4 4", "_ 8 4 _", 8},
                                           UnpackedCase{"2 2 _ 2", "4 _ 2 _", 4},
                                           UnpackedCase{"_ _ _ _", "_ _ _ _", 0}));

TEST(Slide, NeverChangesValues) {
    Board board = parse_board("_ 2 _ 2 / 4 _ _ 4 / _ _ _ 8 / 16 16 _ 16");
    // Slide only packs the tiles: 16 16 _ 16 becomes 16 16 16 _ without joining.
    slide(board, LEFT);
    EXPECT_EQ(board_text(board),
              board_text(parse_board("2 2 _ _ / 4 4 _ _ / 8 _ _ _ / 16 16 16 _")));
}

}  // namespace
}  // namespace fichas
