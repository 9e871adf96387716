/*
 * Tests the board's tile placement and queries by feeding scripted draws and checking where each
 * tile lands and how many draws were taken. In these tests random_cell turns two draws into a row
 * and a column, each modulo four, and a value draw's residue modulo 100 picks 2 or 4. Other tests
 * reseed std::rand to check that the default source repeats and that a spawn changes exactly one
 * empty cell. highest_tile and has_empty_cell are checked on boards holding zero, negatives and
 * the int32 extremes.
 */
#include "board.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "board_notation.h"

namespace fichas {
namespace {

using testing::board_text;
using testing::parse_board;
using testing::ScriptedDraws;

struct Placed {
    int row;
    int column;
    std::int32_t value;
};

struct NewBoardCase {
    const char* name;
    std::vector<int> draws;
    std::vector<Placed> tiles;
    std::size_t draws_taken;
};

void PrintTo(const NewBoardCase& c, std::ostream* out) { *out << c.name; }

class NewBoardDraws : public ::testing::TestWithParam<NewBoardCase> {};

TEST_P(NewBoardDraws, PlacesTwoTilesFromTheDrawsInOrder) {
    const auto& c = GetParam();
    ScriptedDraws draws(c.draws);
    // Every cell starts as 8, so the test also shows that new_board empties the whole board before
    // placing its two tiles.
    Board board = parse_board("8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8");

    new_board(board, draws.source());

    Board expected{};
    expected.fill(EMPTY_CELL);
    for (const auto& tile : c.tiles) {
        expected[tile.row * BOARD_SIZE + tile.column] = tile.value;
    }
    EXPECT_EQ(board_text(board), board_text(expected));
    EXPECT_EQ(draws.taken(), c.draws_taken);
}

// A first value residue from 95 up gives 4 and a lower one gives 2, as 95 and 194 show. In
// TwoWithTwoRetries, 0,0 puts a 2 at (0,0). Then 4,8 and 0,0 both hit that cell and are dropped.
// 3,3 lands and 95 makes a 4, ten draws in all.
INSTANTIATE_TEST_SUITE_P(
    Sequences, NewBoardDraws,
    ::testing::Values(
        // A first 4 takes no value draw for the second tile; the attempt that
        // hits the first tile's cell is thrown away whole.
        NewBoardCase{"FirstFourThenRetry", {5, 6, 95, 5, 6, 9, 3}, {{1, 2, 4}, {1, 3, 2}}, 7},
        NewBoardCase{"TwoThenFour", {5, 6, 194, 9, 3, 99}, {{1, 2, 2}, {1, 3, 4}}, 6},
        NewBoardCase{"TwoTwos", {5, 6, 94, 9, 3, 94}, {{1, 2, 2}, {1, 3, 2}}, 6},
        NewBoardCase{
            "TwoWithTwoRetries", {0, 0, 0, 4, 8, 0, 0, 3, 3, 95}, {{0, 0, 2}, {3, 3, 4}}, 10},
        NewBoardCase{"FourAtLastCell", {3, 3, 99, 0, 0}, {{3, 3, 4}, {0, 0, 2}}, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// The first tile goes to (0,0) and the second to (1,1), index 5. Whatever the first residue, the
// two must not both be 4.
TEST(NewBoard, NeverOpensWithTwoFours) {
    for (int first_residue = 0; first_residue < 100; ++first_residue) {
        for (int second_residue : {0, 94, 95, 99}) {
            ScriptedDraws draws({0, 0, first_residue, 1, 1, second_residue});
            Board board{};
            new_board(board, draws.source());
            EXPECT_FALSE(board[0] == 4 && board[5] == 4) << first_residue << ", " << second_residue;
        }
    }
}

// Same seed, same board: the default source draws from std::rand.
TEST(NewBoard, DrawsFromRandByDefault) {
    Board board{};
    std::srand(7);
    new_board(board);
    EXPECT_EQ(testing::tile_count(board), 2);

    Board again{};
    std::srand(7);
    new_board(again);
    EXPECT_EQ(board, again);
}

constexpr const char* ONLY_ROW_1_COLUMN_2_EMPTY =
    "2 4 8 16 / 32 64 _ 128 / 256 512 1024 2 / 4 8 16 32";

struct SpawnCase {
    int value_draw;
    std::int32_t placed;
};

void PrintTo(const SpawnCase& c, std::ostream* out) {
    *out << "value draw " << c.value_draw << " places " << c.placed;
}

class SpawnTileDraws : public ::testing::TestWithParam<SpawnCase> {};

TEST_P(SpawnTileDraws, RetriesUntilAnEmptyCellThenDrawsTheValue) {
    // 0,0 lands on a filled cell and is retried. 1,2 is the only empty cell, and the fifth draw
    // picks the value.
    ScriptedDraws draws({0, 0, 1, 2, GetParam().value_draw});
    Board board = parse_board(ONLY_ROW_1_COLUMN_2_EMPTY);
    Board expected = board;
    expected[1 * BOARD_SIZE + 2] = GetParam().placed;

    spawn_tile(board, draws.source());

    EXPECT_EQ(board_text(board), board_text(expected));
    EXPECT_EQ(draws.taken(), 5U);
}

// For a spawn, residues 0 to 95 modulo 100 give 2 and 96 to 99 give 4, so 195 gives 2 and 196
// gives 4. new_board's first tile already turns to 4 at 95.
INSTANTIATE_TEST_SUITE_P(ValueRule, SpawnTileDraws,
                         ::testing::Values(SpawnCase{0, 2}, SpawnCase{95, 2}, SpawnCase{96, 4},
                                           SpawnCase{99, 4}, SpawnCase{195, 2}, SpawnCase{196, 4}));

// Zero and negative values count as tiles, so this board has no empty cell and spawn_tile takes no
// draw.
TEST(SpawnTile, OnAFullBoardDrawsNothingAndChangesNothing) {
    ScriptedDraws draws({});
    Board board = parse_board("0 -2 4 8 / 2 2 2 2 / 3 5 7 9 / 16 16 16 16");
    const Board before = board;

    spawn_tile(board, draws.source());

    EXPECT_EQ(board, before);
    EXPECT_EQ(draws.taken(), 0U);
}

TEST(SpawnTile, TurnsExactlyOneEmptyCellIntoATwoOrFour) {
    std::srand(2024);
    for (int round = 0; round < 200; ++round) {
        Board board{};
        for (auto& cell : board) {
            cell = std::rand() % 3 == 0 ? EMPTY_CELL : 8;
        }
        // This forces at least one empty cell, so a spawn is always possible. Each other cell is
        // empty with chance one in three.
        board[round % 16] = EMPTY_CELL;
        const Board before = board;

        spawn_tile(board);

        int changed = 0;
        for (std::size_t i = 0; i < board.size(); ++i) {
            if (board[i] != before[i]) {
                ++changed;
                EXPECT_EQ(before[i], EMPTY_CELL);
                EXPECT_TRUE(board[i] == 2 || board[i] == 4) << board[i];
            }
        }
        EXPECT_EQ(changed, 1) << board_text(before);
    }
}

struct HighestCase {
    const char* board;
    std::int32_t highest;
};

void PrintTo(const HighestCase& c, std::ostream* out) { *out << c.board; }

class HighestTile : public ::testing::TestWithParam<HighestCase> {};

TEST_P(HighestTile, IsTheLargestValueButAtLeastOne) {
    EXPECT_EQ(highest_tile(parse_board(GetParam().board)), GetParam().highest);
}

// The result is never below 1. An empty board, all zeros or all negatives give 1, and INT32_MIN is
// passed over beside a 3.
INSTANTIATE_TEST_SUITE_P(
    Boards, HighestTile,
    ::testing::Values(HighestCase{"_ _ _ _ / _ _ _ _ / _ _ _ _ / _ _ _ _", 1},
                      HighestCase{"-5 -5 -5 -5 / -5 -5 -5 -5 / -5 -5 -5 -5 / -5 -5 -5 -5", 1},
                      HighestCase{"0 0 0 0 / 0 0 0 0 / 0 0 0 0 / 0 0 0 0", 1},
                      HighestCase{"2 4 _ 8 / 2048 16 _ 1024 / _ _ _ _ / 2 2 2 2", 2048},
                      HighestCase{"_ _ _ _ / _ _ _ _ / _ _ _ _ / _ _ _ 2147483647", INT32_MAX},
                      HighestCase{"-2147483648 3 _ _ / _ _ _ _ / _ _ _ _ / _ _ _ _", 3}));

// Only EMPTY_CELL counts; 0 and negative values are tiles.
TEST(HasEmptyCell, CountsOnlyTheEmptyMarker) {
    EXPECT_FALSE(has_empty_cell(parse_board("0 -1 -2 0 / 0 0 0 0 / -8 0 0 0 / 0 0 0 2")));
    EXPECT_TRUE(has_empty_cell(parse_board("0 -1 -2 0 / 0 0 0 0 / -8 0 0 0 / 0 0 0 _")));
    EXPECT_TRUE(has_empty_cell(parse_board("_ 2 2 2 / 2 2 2 2 / 2 2 2 2 / 2 2 2 2")));
}

// 7 % 4 = 3 gives the row and 2 % 4 = 2 the column, taken in that order.
TEST(RandomCell, TakesRowThenColumnModuloFour) {
    ScriptedDraws draws({7, 2});
    const Cell cell = random_cell(draws.source());
    EXPECT_EQ(cell.row, 3);
    EXPECT_EQ(cell.column, 2);
    EXPECT_EQ(draws.taken(), 2U);
}

}  // namespace
}  // namespace fichas
