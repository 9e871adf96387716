// Checks over many random boards that catch layout mistakes the tables
// could miss: the four directions are mirror images of each other, and a
// move agrees with a plain model of one line.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "board.h"
#include "board_notation.h"

namespace fichas {
namespace {

using testing::board_text;

// The board after one move, with the points that move reported.
struct Moved {
    Board board;
    std::int32_t points;
};

// Slides and then merges, so the result is a whole move. The board arrives by value, so the
// caller's board stays as it was, and points come back from merge.
Moved move(Board board, Command direction) {
    std::int32_t points = 0;
    slide(board, direction);
    merge(board, direction, points);
    return {board, points};
}

Board mirrored(const Board& board) {  // left and right swapped
    Board out{};
    for (int row = 0; row < BOARD_SIZE; ++row) {
        for (int column = 0; column < BOARD_SIZE; ++column) {
            // Column c reads from column BOARD_SIZE-1-c, so applying it twice gives the board
            // back; the symmetry test relies on that.
            out[row * BOARD_SIZE + column] = board[row * BOARD_SIZE + (BOARD_SIZE - 1 - column)];
        }
    }
    return out;
}

Board transposed(const Board& board) {  // rows become columns
    Board out{};
    for (int row = 0; row < BOARD_SIZE; ++row) {
        for (int column = 0; column < BOARD_SIZE; ++column) {
            // Cell (row, column) takes cell (column, row), so applying it twice restores the
            // board.
            out[row * BOARD_SIZE + column] = board[column * BOARD_SIZE + row];
        }
    }
    return out;
}

// A row moved left, the plain way: take the tiles in order and join each
// pair of equal neighbours from the left, once.
std::vector<std::int32_t> model_row_left(const std::vector<std::int32_t>& row,
                                         std::uint32_t& points) {
    // Empty cells are dropped first, so tiles with gaps between them count as neighbours in the
    // model.
    std::vector<std::int32_t> tiles;
    for (auto value : row) {
        if (value != EMPTY_CELL) {
            tiles.push_back(value);
        }
    }
    std::vector<std::int32_t> out;
    // Example 2 2 2 _: the tiles are 2 2 2; i=0 joins the first pair into 4 and skips i=1, and i=2
    // stays 2, giving 4 2 _ _ and 4 points.
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (i + 1 < tiles.size() && tiles[i] == tiles[i + 1]) {
            // Doubling in unsigned arithmetic wraps modulo 2^32 without overflow: 1073741824 gives
            // 2147483648, which comes back as INT32_MIN after the cast, and -2 gives -4.
            const auto joined = static_cast<std::uint32_t>(tiles[i]) * 2U;
            points += joined;
            out.push_back(static_cast<std::int32_t>(joined));
            ++i;
        } else {
            out.push_back(tiles[i]);
        }
    }
    // Pads the line with empty cells up to its full length.
    out.resize(BOARD_SIZE, EMPTY_CELL);
    return out;
}

Moved model_left(const Board& board) {
    Moved result{};
    // Points from all rows add up in unsigned arithmetic, so the total wraps just as each join
    // does.
    std::uint32_t points = 0;
    for (int row = 0; row < BOARD_SIZE; ++row) {
        const auto first = board.begin() + row * BOARD_SIZE;
        const auto moved = model_row_left({first, first + BOARD_SIZE}, points);
        std::copy(moved.begin(), moved.end(), result.board.begin() + row * BOARD_SIZE);
    }
    result.points = static_cast<std::int32_t>(points);
    return result;
}

// The sum is unsigned, so it is taken modulo 2^32. A join turns a+a into 2a, and the wrapped sum
// stays the same even when the new tile itself wraps.
std::uint32_t tile_sum(const Board& board) {
    std::uint32_t sum = 0;
    for (auto value : board) {
        if (value != EMPTY_CELL) {
            sum += static_cast<std::uint32_t>(value);
        }
    }
    return sum;
}

// Boards rich in equal neighbours, with now and then a value at the edges
// of the 32-bit range.
Board random_board(std::mt19937& generator) {
    // Three of the fifteen entries are empty, so about a fifth of the cells are empty. 0,
    // negatives and odd values are included, and 1073741824, INT32_MIN and INT32_MAX go past the
    // 32-bit range when doubled.
    constexpr std::int32_t values[] = {EMPTY_CELL, EMPTY_CELL, EMPTY_CELL, 2,         2,
                                       4,          4,          8,          16,        0,
                                       -2,         3,          1073741824, INT32_MIN, INT32_MAX};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(values) - 1);
    Board board{};
    for (auto& cell : board) {
        cell = values[pick(generator)];
    }
    return board;
}

class MoveProperties : public ::testing::Test {
public:
    static constexpr int ROUNDS = 20000;

protected:
    // A fixed seed, so every run checks the same boards and a failure repeats.
    std::mt19937 generator{20261213};
};

// A move equals another direction's move seen through a mirror or a
// transposition (each its own inverse).
struct Symmetry {
    const char* name;
    Command direction;
    Command seen_as;
    // The mirror or transposition, applied both to the board before the seen_as move and to that
    // move's result.
    Board (*through)(const Board&);
};

void PrintTo(const Symmetry& symmetry, std::ostream* out) { *out << symmetry.name; }

class MoveSymmetry : public ::testing::TestWithParam<Symmetry> {
protected:
    // The same seed as MoveProperties, so each direction is checked on the same sequence of
    // boards.
    std::mt19937 generator{20261213};
};

TEST_P(MoveSymmetry, HoldsOnRandomBoards) {
    const Symmetry& symmetry = GetParam();
    for (int round = 0; round < MoveProperties::ROUNDS; ++round) {
        const Board board = random_board(generator);
        const Moved moved = move(board, symmetry.direction);
        // Moving the transformed board and then transforming the result back must give the direct
        // move. The start board is printed on failure.
        const Moved seen = move(symmetry.through(board), symmetry.seen_as);
        ASSERT_EQ(board_text(moved.board), board_text(symmetry.through(seen.board)))
            << board_text(board);
        ASSERT_EQ(moved.points, seen.points) << board_text(board);
    }
}

// Up on a column is left on the row that the column becomes after transposition, and down is right
// in the same way. Left itself is checked against the model.
INSTANTIATE_TEST_SUITE_P(Directions, MoveSymmetry,
                         ::testing::Values(Symmetry{"RightIsLeftMirrored", RIGHT, LEFT, mirrored},
                                           Symmetry{"UpIsLeftTransposed", UP, LEFT, transposed},
                                           Symmetry{"DownIsRightTransposed", DOWN, RIGHT,
                                                    transposed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MoveProperties, LeftAgreesWithThePlainModel) {
    for (int round = 0; round < ROUNDS; ++round) {
        const Board board = random_board(generator);
        const Moved left = move(board, LEFT);
        const Moved model = model_left(board);
        ASSERT_EQ(board_text(left.board), board_text(model.board)) << board_text(board);
        ASSERT_EQ(left.points, model.points) << board_text(board);
    }
}

TEST_F(MoveProperties, KeepTheSumOfTheTilesModulo32Bits) {
    for (int round = 0; round < ROUNDS; ++round) {
        const Board board = random_board(generator);
        // Every direction starts from the same board; the sums are compared modulo 2^32 because
        // joins may wrap.
        for (Command direction : {UP, DOWN, RIGHT, LEFT}) {
            ASSERT_EQ(tile_sum(move(board, direction).board), tile_sum(board)) << board_text(board);
        }
    }
}

}  // namespace
}  // namespace fichas
