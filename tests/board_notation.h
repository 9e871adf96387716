// Boards and lines written as text in tests: numbers separated by spaces,
// "_" for an empty cell, rows from the top, optionally parted by "/".
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"

namespace fichas::testing {

inline std::vector<std::int32_t> parse_cells(std::string_view text) {
    std::vector<std::int32_t> cells;
    std::istringstream words{std::string(text)};
    for (std::string word; words >> word;) {
        if (word != "/") {
            cells.push_back(word == "_" ? EMPTY_CELL : std::stoi(word));
        }
    }
    return cells;
}

// Sixteen cells, row by row.
inline Board parse_board(std::string_view text) {
    const auto cells = parse_cells(text);
    Board board{};
    if (cells.size() != board.size()) {
        throw std::invalid_argument("a board needs 16 cells: " + std::string(text));
    }
    std::copy(cells.begin(), cells.end(), board.begin());
    return board;
}

inline std::string board_text(const Board& board) {
    std::string text;
    for (std::size_t i = 0; i < board.size(); ++i) {
        text += board[i] == EMPTY_CELL ? "_" : std::to_string(board[i]);
        text += (i % BOARD_SIZE == BOARD_SIZE - 1) ? (i + 1 == board.size() ? "" : " / ") : " ";
    }
    return text;
}

// The cells that hold a tile.
inline int tile_count(const Board& board) {
    return static_cast<int>(std::count_if(board.begin(), board.end(),
                                          [](std::int32_t cell) { return cell != EMPTY_CELL; }));
}

// Draws that replay a fixed sequence and count what was taken; a draw past
// its end fails the test.
class ScriptedDraws {
public:
    explicit ScriptedDraws(std::vector<int> values) : values_(std::move(values)) {}

    DrawSource source() {
        return [this] {
            if (taken_ == values_.size()) {
                ADD_FAILURE() << "more than " << values_.size() << " draws taken";
                return 0;
            }
            return values_[taken_++];
        };
    }
    std::size_t taken() const { return taken_; }

private:
    std::vector<int> values_;
    std::size_t taken_ = 0;
};

}  // namespace fichas::testing
