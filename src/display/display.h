// The one screen of the game: the last move's points, the total, the
// coloured grid and the key hint.
#pragma once

#include <cstdint>

#include "board.h"
#include "console.h"

namespace fichas {

// Bright white on black: everything but the insides of the cells, and the
// attribute every drawing leaves in force.
inline constexpr Attribute NORMAL_ATTRIBUTE = 0x0F;

// Clears the console and draws the whole screen, 21 lines.
void draw_board(Console& console, const Board& board, std::int32_t move_points,
                std::int32_t total_score);

// One horizontal line of the grid from code page 437 glyph bytes, then a
// line end.
void draw_rule(Console& console, unsigned char first, unsigned char middle, unsigned char last);

// The background for a cell value, with bright white text; no upper bound.
Attribute cell_attribute(std::int32_t value);

}  // namespace fichas
