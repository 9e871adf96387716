// Continuing a game kept in a text file chosen by the player.
#pragma once

#include <cstdint>

#include "board.h"
#include "console.h"

namespace fichas {

// Asks for the file's name and reads the side (which must be 4), the 16
// cells row by row and the total. `loaded` tells whether the game was
// taken; when it was not, the board and the total are untouched. A file
// that ends early, or holds something other than a 32-bit integer, still
// loads: the fields before that point take the file's numbers and the rest
// keep the values they had, so the caller gives every field a value first.
void load_game(Console& console, Board& board, bool& loaded, std::int32_t& total_score);

}  // namespace fichas
