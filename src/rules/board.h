// The game's rules: the board, the opening and spawned tiles, and the moves.
//
// Everything here is a free function over a plain array. Chance comes from
// the standard library's rand() unless a caller passes another draw source,
// which the tests use to replay exact sequences of draws.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace fichas {

inline constexpr int BOARD_SIZE = 4;

// A cell holding this value is empty; every other value is a tile, 0 and
// negative values included (saved games may hold any integer).
inline constexpr std::int32_t EMPTY_CELL = 1;

inline constexpr std::int32_t WIN_TILE = 2048;

// Cells stored row by row: row 0 is the top row, column 0 the left column.
using Board = std::array<std::int32_t, BOARD_SIZE * BOARD_SIZE>;

// What one key press asks for. The values are fixed: a move given any value
// other than UP, RIGHT or LEFT moves the board as DOWN does.
enum Command : int { UP = 0, DOWN = 1, RIGHT = 2, LEFT = 3, QUIT = 4 };

// One draw of chance: a non-negative int, as std::rand() gives. The
// overloads without one draw from std::rand().
using DrawSource = std::function<int()>;

struct Cell {
    int row;
    int column;
};

// Two's-complement sums that wrap around as 32-bit hardware does, without
// the undefined behaviour of signed overflow.
constexpr std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Two draws, row first, each reduced modulo 4.
Cell random_cell(const DrawSource& draw);

// Empties the board, then places the two opening tiles (never two 4s).
void new_board(Board& board, const DrawSource& draw);
void new_board(Board& board);

// Places one 2 or 4 on a randomly drawn empty cell. On a board without an
// empty cell it draws nothing and changes nothing.
void spawn_tile(Board& board, const DrawSource& draw);
void spawn_tile(Board& board);

// The largest cell value, or 1 when no cell holds more than 1.
std::int32_t highest_tile(const Board& board);

bool has_empty_cell(const Board& board);

// A move is slide() then merge() with the same direction.
void slide(Board& board, Command direction);

// Joins equal neighbours toward the edge; points is set to 0 first, then
// receives the sum of the joined tiles (wrapping around).
void merge(Board& board, Command direction, std::int32_t& points);

}  // namespace fichas
