// The board screen as tests expect it: lines of text with the box glyphs
// written as the characters they show, and a colour map of the same shape;
// and the numbers read back from such lines.
//
// A colour map has one mark per column. A mark is the background index n
// of the attribute word n * 16 + 0x0F (bright white text on background n),
// written as a digit 1-9 or a letter A-U for 10-30, and '.' for 0: the
// normal attribute 0x0F.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "console.h"
#include "game_texts.h"

namespace fichas::testing {

// The box glyphs of code page 437, with the character each shows as.
struct BoxGlyph {
    char cp437;
    std::string_view shown;
};
inline constexpr std::array<BoxGlyph, 11> BOX_GLYPHS = {{
    {'\xDA', "┌"},
    {'\xC2', "┬"},
    {'\xBF', "┐"},
    {'\xC3', "├"},
    {'\xC5', "┼"},
    {'\xB4', "┤"},
    {'\xC0', "└"},
    {'\xC1', "┴"},
    {'\xD9', "┘"},
    {'\xC4', "─"},
    {'\xB3', "│"},
}};

// Code page 437 bytes as readable text: box glyphs as their characters,
// any other byte from 0x80 up as "<XX>".
inline std::string shown_text(std::string_view cp437) {
    std::string shown;
    for (const char byte : cp437) {
        if (static_cast<unsigned char>(byte) < 0x80) {
            shown += byte;
            continue;
        }
        bool known = false;
        for (const auto& glyph : BOX_GLYPHS) {
            if (glyph.cp437 == byte) {
                shown += glyph.shown;
                known = true;
            }
        }
        if (!known) {
            constexpr std::string_view HEX = "0123456789ABCDEF";
            const auto value = static_cast<unsigned char>(byte);
            shown += {'<', HEX[value >> 4], HEX[value & 0x0F], '>'};
        }
    }
    return shown;
}

// The mark of an attribute word in a colour map; '?' when the word has no
// mark (its text is not bright white, or it is above 0x1EF).
inline char colour_mark(Attribute word) {
    constexpr std::string_view MARKS = ".123456789ABCDEFGHIJKLMNOPQRSTU";
    const std::size_t background = word >> 4;
    if ((word & 0x0F) != 0x0F || background >= MARKS.size()) {
        return '?';
    }
    return MARKS[background];
}

// The number of characters a line of shown text takes on the screen.
inline std::size_t columns(std::string_view shown) {
    std::size_t count = 0;
    for (const char byte : shown) {
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

inline constexpr std::size_t BOARD_SCREEN_LINES = 21;

// The 21 lines of a board screen: `header` above the grid, and in each row
// of cells, from the top, its line of values between two blank lines.
inline std::vector<std::string> board_screen(
    std::string_view header, const std::array<std::string_view, BOARD_SIZE>& value_lines) {
    constexpr std::string_view BLANK_LINE = "│      │      │      │      │";
    std::vector<std::string> lines = {"", std::string(header), "┌──────┬──────┬──────┬──────┐"};
    for (std::size_t row = 0; row < value_lines.size(); ++row) {
        lines.emplace_back(BLANK_LINE);
        lines.emplace_back(value_lines[row]);
        lines.emplace_back(BLANK_LINE);
        lines.emplace_back(row + 1 < value_lines.size() ? "├──────┼──────┼──────┼──────┤"
                                                        : "└──────┴──────┴──────┴──────┘");
    }
    lines.emplace_back("");
    lines.emplace_back(KEY_HINT);
    return lines;
}

// What a board screen shows: the header's two numbers and the cells.
struct ShownBoard {
    std::int32_t move_points = 0;
    std::int32_t total_score = 0;
    Board board{};
};

// One cell's inside between its bars: blank for an empty cell, else a
// number and nothing more.
inline std::optional<std::int32_t> cell_value(std::string_view inside) {
    const auto first = inside.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return EMPTY_CELL;
    }
    const auto last = inside.find_last_not_of(' ');
    std::int32_t value = 0;
    const auto [end, error] =
        std::from_chars(inside.data() + first, inside.data() + last + 1, value);
    if (error != std::errc{} || end != inside.data() + last + 1) {
        return std::nullopt;
    }
    return value;
}

// Reads the lines of a board screen in shown text (the lines of
// board_screen()); nothing when they do not hold one.
inline std::optional<ShownBoard> read_board_screen(const std::vector<std::string>& lines) {
    constexpr std::string_view BAR = "│";
    if (lines.size() < BOARD_SCREEN_LINES) {
        return std::nullopt;
    }
    ShownBoard shown;
    std::istringstream header(lines[1]);
    std::string label;
    if (!(header >> shown.move_points >> label >> shown.total_score) || label != "Total:") {
        return std::nullopt;
    }
    for (int row = 0; row < BOARD_SIZE; ++row) {
        // The value line of a row comes after the rule above it and a spacer.
        std::string_view line = lines[4 + 4 * static_cast<std::size_t>(row)];
        for (int column = 0; column < BOARD_SIZE; ++column) {
            const auto bar = line.find(BAR);
            if (bar == std::string_view::npos) {
                return std::nullopt;
            }
            line.remove_prefix(bar + BAR.size());
            const auto value = cell_value(line.substr(0, line.find(BAR)));
            if (!value) {
                return std::nullopt;
            }
            shown.board[row * BOARD_SIZE + column] = *value;
        }
    }
    return shown;
}

struct GoldenScreen {
    Board board;
    std::int32_t move_points;
    std::int32_t total_score;
    std::array<std::string_view, 21> lines;
    std::array<std::string_view, 21> colours;
};

// Tiles 2 and 4 on the top row, 16 on the second, 128 and 2048 on the
// third; 12 points for the last move, 1236 in total.
inline constexpr GoldenScreen WORKED_EXAMPLE = {
    {2, EMPTY_CELL, EMPTY_CELL, 4,            //
     EMPTY_CELL, 16, EMPTY_CELL, EMPTY_CELL,  //
     128, EMPTY_CELL, 2048, EMPTY_CELL,       //
     EMPTY_CELL, EMPTY_CELL, EMPTY_CELL, EMPTY_CELL},
    12,
    1236,
    {
        "",
        "    12         Total:   1236",
        "┌──────┬──────┬──────┬──────┐",
        "│      │      │      │      │",
        "│    2 │      │      │    4 │",
        "│      │      │      │      │",
        "├──────┼──────┼──────┼──────┤",
        "│      │      │      │      │",
        "│      │   16 │      │      │",
        "│      │      │      │      │",
        "├──────┼──────┼──────┼──────┤",
        "│      │      │      │      │",
        "│  128 │      │ 2048 │      │",
        "│      │      │      │      │",
        "├──────┼──────┼──────┼──────┤",
        "│      │      │      │      │",
        "│      │      │      │      │",
        "│      │      │      │      │",
        "└──────┴──────┴──────┴──────┘",
        "",
        "Usa las teclas de flecha o Esc...",
    },
    {
        "",
        "............................",
        ".............................",
        ".111111...............222222.",
        ".111111...............222222.",
        ".111111...............222222.",
        ".............................",
        "........444444...............",
        "........444444...............",
        "........444444...............",
        ".............................",
        ".777777........BBBBBB........",
        ".777777........BBBBBB........",
        ".777777........BBBBBB........",
        ".............................",
        ".............................",
        ".............................",
        ".............................",
        ".............................",
        "",
        ".................................",
    },
};

}  // namespace fichas::testing
