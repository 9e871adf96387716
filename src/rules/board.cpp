/*
 * Applies the rules to a row-major array: it builds new boards, spawns tiles and makes moves,
 * taking every random choice from a DrawSource in a fixed order of calls. A move reads each of the
 * four lines through pointers ordered from the edge the tiles travel toward. That lets slide_line
 * and merge_line handle one direction only, with line_cell_index mapping all four onto it.
 * merge_line only compares neighbouring cells, so it needs the empties already pushed to the far
 * end by slide_line.
 */
#include "board.h"

#include <algorithm>
#include <cstdlib>

namespace fichas {
namespace {

// Residue thresholds: the opening tiles are 2 for residues 0-94, a spawned
// tile is 2 for residues 0-95.
constexpr int OPENING_TWO_BELOW = 95;
constexpr int SPAWN_TWO_BELOW = 96;

int draw_std_rand() { return std::rand(); }

// With residue 95, an opening tile is 4 (95 is not below 95) while a spawned tile is 2.
std::int32_t tile_value(int residue, int two_below) { return residue < two_below ? 2 : 4; }

int index_of(Cell cell) { return cell.row * BOARD_SIZE + cell.column; }

// Storage index of the cell at `position` (0 = the edge the tiles move
// toward) of line `line` for a move in `direction`.
int line_cell_index(Command direction, int line, int position) {
    constexpr int last = BOARD_SIZE - 1;
    switch (direction) {
        case UP:
            return index_of({position, line});
        case RIGHT:
            return index_of({line, last - position});
        case LEFT:
            return index_of({line, position});
        default:
            // DOWN and any other value land here, so position 0 is the bottom row and line is the
            // column.
            return index_of({last - position, line});
    }
}

std::array<std::int32_t*, BOARD_SIZE> line_cells(Board& board, Command direction, int line) {
    std::array<std::int32_t*, BOARD_SIZE> cells{};
    for (int position = 0; position < BOARD_SIZE; ++position) {
        cells[position] = &board[line_cell_index(direction, line, position)];
    }
    return cells;
}

void slide_line(const std::array<std::int32_t*, BOARD_SIZE>& cells) {
    for (int target = 0; target < BOARD_SIZE; ++target) {
        int source = target;
        // Takes the nearest tile at or after target, so tiles keep their order; once none is left,
        // every later target finds none either and nothing more moves.
        while (source < BOARD_SIZE && *cells[source] == EMPTY_CELL) {
            ++source;
        }
        if (source < BOARD_SIZE && source != target) {
            *cells[target] = *cells[source];
            *cells[source] = EMPTY_CELL;
        }
    }
}

void merge_line(const std::array<std::int32_t*, BOARD_SIZE>& cells, std::int32_t& points) {
    // A merged tile is not joined again: 2 2 2 2 becomes 4 2 2 1, then the next step compares the
    // second and third cells, giving 4 4 1 1.
    for (int position = 0; position + 1 < BOARD_SIZE; ++position) {
        const std::int32_t next = *cells[position + 1];
        if (next == EMPTY_CELL || next != *cells[position]) {
            continue;
        }
        *cells[position] = wrapping_add(next, next);
        points = wrapping_add(points, *cells[position]);
        for (int later = position + 1; later + 1 < BOARD_SIZE; ++later) {
            *cells[later] = *cells[later + 1];
        }
        *cells[BOARD_SIZE - 1] = EMPTY_CELL;
    }
}

}  // namespace

Cell random_cell(const DrawSource& draw) {
    const int row = draw() % BOARD_SIZE;
    const int column = draw() % BOARD_SIZE;
    return {row, column};
}

void new_board(Board& board, const DrawSource& draw) {
    board.fill(EMPTY_CELL);

    const int first = index_of(random_cell(draw));
    board[first] = tile_value(draw() % 100, OPENING_TWO_BELOW);

    // Starting on the first tile's cell forces at least one draw of a cell, then it redraws until
    // it lands on an empty one.
    int second = first;
    while (board[second] != EMPTY_CELL) {
        second = index_of(random_cell(draw));
    }
    // When the first tile is 4, no residue is drawn for the second, which shortens the draw
    // sequence by one.
    board[second] = board[first] == 4 ? 2 : tile_value(draw() % 100, OPENING_TWO_BELOW);
}

void new_board(Board& board) { new_board(board, draw_std_rand); }

void spawn_tile(Board& board, const DrawSource& draw) {
    // Drawing cells until an empty one turns up would never end on a full board.
    if (!has_empty_cell(board)) {
        return;
    }
    int cell = index_of(random_cell(draw));
    while (board[cell] != EMPTY_CELL) {
        cell = index_of(random_cell(draw));
    }
    board[cell] = tile_value(draw() % 100, SPAWN_TWO_BELOW);
}

void spawn_tile(Board& board) { spawn_tile(board, draw_std_rand); }

std::int32_t highest_tile(const Board& board) {
    // Comparing with EMPTY_CELL makes a board holding only 0s and negative values report 1.
    return std::max(EMPTY_CELL, *std::max_element(board.begin(), board.end()));
}

bool has_empty_cell(const Board& board) {
    return std::find(board.begin(), board.end(), EMPTY_CELL) != board.end();
}

void slide(Board& board, Command direction) {
    for (int line = 0; line < BOARD_SIZE; ++line) {
        slide_line(line_cells(board, direction, line));
    }
}

void merge(Board& board, Command direction, std::int32_t& points) {
    points = 0;
    for (int line = 0; line < BOARD_SIZE; ++line) {
        merge_line(line_cells(board, direction, line), points);
    }
}

}  // namespace fichas
