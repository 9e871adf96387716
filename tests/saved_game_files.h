// Saved games as the files that tests give the loader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "board.h"
#include "board_notation.h"

namespace fichas::testing {

// The worked example, as examples/example.txt holds it: 2 and 4 on the top
// row, 8 on the second, 16 and 2 on the third, 32 in the bottom corner, and
// a total of 164.
inline constexpr std::string_view WORKED_EXAMPLE_FILE =
    "4\n"
    "2 1 1 4\n"
    "1 8 1 1\n"
    "16 1 2 1\n"
    "1 1 1 32\n"
    "164\n";

// The file of a saved game of `board` (in board notation) and `total`: the
// side, the cells row by row with 1 for an empty cell, then the total.
inline std::string saved_game_file(std::string_view board, std::int32_t total) {
    const Board cells = parse_board(board);
    std::string text = std::to_string(BOARD_SIZE) + "\n";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        text += std::to_string(cells[i]);
        text += i % BOARD_SIZE == BOARD_SIZE - 1 ? "\n" : " ";
    }
    return text + std::to_string(total) + "\n";
}

}  // namespace fichas::testing
