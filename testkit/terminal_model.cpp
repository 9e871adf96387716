/*
 * Replays terminal output into a grid of cells, tracking the cursor, a pending-wrap flag and the
 * colours in force, so tests can check what a screen would show. play passes control pieces to
 * control and text pieces to play_text, and drops cut pieces. print puts one UTF-8 character in
 * each cell and delays wrapping until the next character. line_feed scrolls at the bottom row, and
 * erase fills cells with blank().
 */
#include "terminal_model.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "screen_reader.h"

namespace fichas::testing {

namespace {

// The numbers of a parameter string such as "12;40"; an empty field is 0.
std::vector<int> numbers_of(std::string_view parameters) {
    std::vector<int> numbers;
    std::size_t start = 0;
    // The <= makes a trailing or empty field count: "" gives {0}, and "1;" gives {1, 0}.
    while (start <= parameters.size()) {
        const std::size_t end = std::min(parameters.find(';', start), parameters.size());
        int value = 0;
        for (const char digit : parameters.substr(start, end - start)) {
            // Bytes that are not digits, such as the ? in "?25", are skipped, so "?25" reads as
            // 25.
            if (digit >= '0' && digit <= '9') {
                value = value * 10 + (digit - '0');
            }
        }
        numbers.push_back(value);
        start = end + 1;
    }
    return numbers;
}

int number_or(const std::vector<int>& numbers, std::size_t at, int otherwise) {
    // A zero counts as missing, so ESC[0C moves one column, the same as ESC[C.
    return at < numbers.size() && numbers[at] != 0 ? numbers[at] : otherwise;
}

}  // namespace

TerminalModel::TerminalModel(int rows, int columns)
    : columns_(columns), cells_(static_cast<std::size_t>(rows), blank_row()) {}

void TerminalModel::play(std::string_view bytes) {
    for (const OutputPiece& piece : read_output(bytes)) {
        if (piece.kind == OutputPiece::Kind::control) {
            control(piece.parameters, piece.final_byte);
        } else if (piece.kind == OutputPiece::Kind::text) {
            play_text(piece.bytes);
        }
    }
}

// Existing cells keep their content, added rows and columns start blank, and the cursor is clamped
// into the new size.
void TerminalModel::resize(int rows, int columns) {
    columns_ = columns;
    cells_.resize(static_cast<std::size_t>(rows), blank_row());
    for (auto& row : cells_) {
        row.resize(static_cast<std::size_t>(columns), ModelCell{});
    }
    row_ = std::min(row_, rows - 1);
    column_ = std::min(column_, columns - 1);
    wrap_pending_ = false;
}

const ModelCell& TerminalModel::cell(int row, int column) const {
    return cells_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
}

std::string TerminalModel::row_text(int row) const {
    const auto& cells = cells_.at(static_cast<std::size_t>(row));
    std::size_t end = cells.size();
    // Only cells at the end of the row that were never printed to are dropped, so spaces the
    // program printed still count.
    while (end > 0 && !cells[end - 1].written) {
        --end;
    }
    std::string text;
    for (std::size_t column = 0; column < end; ++column) {
        text += cells[column].character;
    }
    return text;
}

std::vector<std::string> TerminalModel::lines_to_cursor() const {
    std::vector<std::string> lines;
    for (int row = 0; row <= row_; ++row) {
        lines.push_back(row_text(row));
    }
    return lines;
}

// Compares the size, the cursor and each cell's character and colours. The written flag, cursor
// visibility and the wrap and scroll counters are not compared.
bool TerminalModel::same_screen(const TerminalModel& other) const {
    if (rows() != other.rows() || columns_ != other.columns_ || row_ != other.row_ ||
        column_ != other.column_) {
        return false;
    }
    for (int row = 0; row < rows(); ++row) {
        for (int column = 0; column < columns_; ++column) {
            const ModelCell& mine = cell(row, column);
            const ModelCell& theirs = other.cell(row, column);
            if (mine.character != theirs.character || mine.foreground != theirs.foreground ||
                mine.background != theirs.background) {
                return false;
            }
        }
    }
    return true;
}

void TerminalModel::control(std::string_view parameters, char final_byte) {
    const std::vector<int> numbers = numbers_of(parameters);
    switch (final_byte) {
        case 'H':
            // The 1-based parameters become 0-based and are clamped: ESC[5;10H puts the cursor at
            // row 4, column 9, and ESC[H puts it at 0, 0.
            row_ = std::clamp(number_or(numbers, 0, 1) - 1, 0, rows() - 1);
            column_ = std::clamp(number_or(numbers, 1, 1) - 1, 0, columns_ - 1);
            wrap_pending_ = false;
            break;
        case 'C':
            column_ = std::min(column_ + number_or(numbers, 0, 1), columns_ - 1);
            wrap_pending_ = false;
            break;
        // The parameter is not read: K clears from the cursor to the end of the row, and J also
        // clears every row below it.
        case 'K':
            erase(row_, column_);
            break;
        case 'J':
            erase(row_, column_);
            for (int row = row_ + 1; row < rows(); ++row) {
                erase(row, 0);
            }
            break;
        case 'm':
            select_graphic_rendition(parameters);
            break;
        case 'h':
        case 'l':
            if (parameters == "?25") {
                cursor_visible_ = final_byte == 'h';
            }
            // Synchronized output (?2026) changes no cell.
            break;
        default:
            break;
    }
}

void TerminalModel::select_graphic_rendition(std::string_view parameters) {
    for (const int code : numbers_of(parameters)) {
        if (code == 0) {
            foreground_ = 39;
            background_ = 49;
            reverse_ = false;
        } else if (code == 7 || code == 27) {
            reverse_ = code == 7;
        } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97) || code == 39) {
            foreground_ = code;
        } else if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107) || code == 49) {
            background_ = code;
        }
    }
}

// Carriage returns, line feeds, and characters of one or more UTF-8 bytes.
void TerminalModel::play_text(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            column_ = 0;
            wrap_pending_ = false;
        } else if (text[i] == '\n') {
            // The terminal driver adds a carriage return (ONLCR).
            column_ = 0;
            line_feed();
        } else {
            // Continuation bytes (10xxxxxx) after a lead byte join it in a single cell, so "─",
            // three bytes long, fills one column.
            std::size_t length = 1;
            while (i + length < text.size() &&
                   (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) {
                ++length;
            }
            print(std::string(text.substr(i, length)));
            i += length - 1;
        }
    }
}

void TerminalModel::print(std::string character) {
    // After the last column is written, the cursor stays there with wrap_pending_ set, so a \r or
    // a cursor move in between cancels the wrap. With 80 columns, the 81st character goes to
    // column 0 of the next row and counts in wrapped_.
    if (wrap_pending_) {
        ++wrapped_;
        column_ = 0;
        line_feed();
    }
    ModelCell& cell = cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)];
    cell = blank();
    cell.character = std::move(character);
    cell.written = true;
    if (column_ + 1 < columns_) {
        ++column_;
    } else {
        wrap_pending_ = true;
    }
}

void TerminalModel::line_feed() {
    wrap_pending_ = false;
    if (row_ + 1 < rows()) {
        ++row_;
        return;
    }
    // At the bottom row, the top row is dropped and a row of ModelCell{} is added, not cells in
    // the colours in force.
    cells_.erase(cells_.begin());
    cells_.push_back(blank_row());
    ++scrolled_;
}

// Erased cells take the colours in force.
void TerminalModel::erase(int row, int from_column) {
    auto& cells = cells_[static_cast<std::size_t>(row)];
    for (std::size_t column = static_cast<std::size_t>(std::max(from_column, 0));
         column < cells.size(); ++column) {
        cells[column] = blank();
    }
}

std::vector<ModelCell> TerminalModel::blank_row() const {
    return std::vector<ModelCell>(static_cast<std::size_t>(columns_), ModelCell{});
}

// A blank in the colours in force, reverse video applied.
ModelCell TerminalModel::blank() const {
    ModelCell cell;
    // Reverse video swaps the two colours by shifting the code by 10: foreground 31 becomes
    // background 41, background 44 becomes foreground 34, and the defaults 39 and 49 swap the same
    // way.
    cell.foreground = reverse_ ? background_ - 10 : foreground_;
    cell.background = reverse_ ? foreground_ + 10 : background_;
    return cell;
}

}  // namespace fichas::testing
