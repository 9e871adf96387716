#include "display.h"

#include <bit>
#include <string>
#include <string_view>

namespace fichas {

namespace {

// Grid glyphs, as bytes of code page 437.
constexpr unsigned char HORIZONTAL = 0xC4;     // ─
constexpr unsigned char VERTICAL = 0xB3;       // │
constexpr unsigned char TOP_FIRST = 0xDA;      // ┌
constexpr unsigned char TOP_MIDDLE = 0xC2;     // ┬
constexpr unsigned char TOP_LAST = 0xBF;       // ┐
constexpr unsigned char INNER_FIRST = 0xC3;    // ├
constexpr unsigned char INNER_MIDDLE = 0xC5;   // ┼
constexpr unsigned char INNER_LAST = 0xB4;     // ┤
constexpr unsigned char BOTTOM_FIRST = 0xC0;   // └
constexpr unsigned char BOTTOM_MIDDLE = 0xC1;  // ┴
constexpr unsigned char BOTTOM_LAST = 0xD9;    // ┘

constexpr std::string_view TOTAL_LABEL = "Total: ";
constexpr std::string_view KEY_HINT = "Usa las teclas de flecha o Esc...";

// Columns of the header's three fields.
constexpr std::size_t POINTS_WIDTH = 6;
constexpr std::size_t LABEL_WIDTH = 16;
// A cell's inside: a space, the value in its field, a space.
constexpr std::size_t CELL_WIDTH = 6;
constexpr std::size_t VALUE_WIDTH = 4;

enum class CellLine { spacer, value };

// `text` right-aligned in `width` columns; longer text is kept whole.
std::string right_aligned(std::string_view text, std::size_t width) {
    std::string field(text.size() < width ? width - text.size() : 0, ' ');
    field += text;
    return field;
}

std::string glyph(unsigned char byte) { return std::string(1, static_cast<char>(byte)); }

void draw_header(Console& console, std::int32_t move_points, std::int32_t total_score) {
    console.write(right_aligned(std::to_string(move_points), POINTS_WIDTH) +
                  right_aligned(TOTAL_LABEL, LABEL_WIDTH) +
                  right_aligned(std::to_string(total_score), POINTS_WIDTH));
    end_line(console);
}

std::string cell_inside(std::int32_t value, CellLine line) {
    if (line == CellLine::spacer || value == EMPTY_CELL) {
        return std::string(CELL_WIDTH, ' ');
    }
    return ' ' + right_aligned(std::to_string(value), VALUE_WIDTH) + ' ';
}

// Each inside is written in its cell's colour, and every bar in the normal
// one.
void draw_cell_line(Console& console, const Board& board, int row, CellLine line) {
    for (int column = 0; column < BOARD_SIZE; ++column) {
        const std::int32_t value = board[row * BOARD_SIZE + column];
        console.write(glyph(VERTICAL));
        console.set_attribute(cell_attribute(value));
        console.write(cell_inside(value, line));
        console.set_attribute(NORMAL_ATTRIBUTE);
    }
    console.write(glyph(VERTICAL));
    end_line(console);
}

void draw_row(Console& console, const Board& board, int row) {
    draw_cell_line(console, board, row, CellLine::spacer);
    draw_cell_line(console, board, row, CellLine::value);
    draw_cell_line(console, board, row, CellLine::spacer);
    if (row + 1 < BOARD_SIZE) {
        draw_rule(console, INNER_FIRST, INNER_MIDDLE, INNER_LAST);
    } else {
        draw_rule(console, BOTTOM_FIRST, BOTTOM_MIDDLE, BOTTOM_LAST);
    }
}

}  // namespace

void draw_board(Console& console, const Board& board, std::int32_t move_points,
                std::int32_t total_score) {
    console.clear();
    console.set_attribute(NORMAL_ATTRIBUTE);
    end_line(console);
    draw_header(console, move_points, total_score);
    draw_rule(console, TOP_FIRST, TOP_MIDDLE, TOP_LAST);
    for (int row = 0; row < BOARD_SIZE; ++row) {
        draw_row(console, board, row);
    }
    end_line(console);
    console.write(KEY_HINT);
    end_line(console);
}

void draw_rule(Console& console, unsigned char first, unsigned char middle, unsigned char last) {
    const std::string stroke(CELL_WIDTH, static_cast<char>(HORIZONTAL));
    std::string rule = glyph(first);
    for (int column = 0; column < BOARD_SIZE; ++column) {
        rule += stroke;
        rule += glyph(column + 1 < BOARD_SIZE ? middle : last);
    }
    console.write(rule);
    end_line(console);
}

// The background is the index of the value's highest set bit: 2 and 3 get
// 1, 4 to 7 get 2, and so on; 1 (an empty cell), 0 and negative values get
// black. Values from 65536 up reach past 0xFF and are passed on as they are.
Attribute cell_attribute(std::int32_t value) {
    constexpr unsigned BRIGHT_WHITE_TEXT = 0x0F;
    const unsigned background =
        value > 1 ? static_cast<unsigned>(std::bit_width(static_cast<std::uint32_t>(value))) - 1
                  : 0;
    return static_cast<Attribute>(background * 16 + BRIGHT_WHITE_TEXT);
}

}  // namespace fichas
