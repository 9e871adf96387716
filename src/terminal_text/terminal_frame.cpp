#include "terminal_frame.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstring>

#include "code_page_437.h"

namespace fichas {

namespace {

// Every control sequence a frame is drawn with. A whole frame goes out as
//   BEGIN_SYNC HIDE_CURSOR CURSOR_HOME  lines, each ended by ERASE_TO_LINE_END
//   ERASE_BELOW SHOW_CURSOR END_SYNC
// which paints the same picture as clearing first, without the blank flash
// between clearing and drawing and without touching the scrollback.

// Synchronized output: the terminal shows the frame once it is complete.
// Terminals without it ignore both.
constexpr std::string_view BEGIN_SYNC = "\x1b[?2026h";
constexpr std::string_view END_SYNC = "\x1b[?2026l";
// Keeps the cursor from being seen racing over the screen while it is drawn.
constexpr std::string_view HIDE_CURSOR = "\x1b[?25l";
constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";
// Control Sequence Introducer.
constexpr std::string_view CSI = "\x1b[";
// Top-left corner.
constexpr std::string_view CURSOR_HOME = "\x1b[H";
// Both erases paint in the background in force, so the colours go out first.
constexpr std::string_view ERASE_BELOW = "\x1b[J";
// Reverse video swaps the colours in force; its parameter 27 ends it.
constexpr std::string_view REVERSE_VIDEO = "\x1b[7m";
constexpr std::string_view REVERSE_VIDEO_OFF = "27";
// Every rendition back to the terminal's default: colours, reverse video,
// bold, underline.
constexpr int RESET_RENDITION = 0;

// Unchanged cells between two changed ones that are drawn again rather than
// moved over: a move costs about as many bytes.
constexpr int LARGEST_GAP_DRAWN = 3;

// The console numbers its colour bits blue 1, green 2, red 4; ANSI numbers
// its colours red 1, green 2, blue 4.
constexpr int ansi_colour(unsigned console_colour) {
    return static_cast<int>(((console_colour & 4U) >> 2) | (console_colour & 2U) |
                            ((console_colour & 1U) << 2));
}

// A console colour of four bits, intensity 8 included, as the SGR parameter
// from `normal_base` (30 text, 40 background) or `bright_base` (90, 100).
constexpr int sgr_parameter(unsigned console_colour, int normal_base, int bright_base) {
    const bool intense = (console_colour & 8U) != 0;
    return (intense ? bright_base : normal_base) + ansi_colour(console_colour & 7U);
}

constexpr Pen::Colours colours_of(CellColours shown) {
    return {sgr_parameter(shown & 0x0FU, 30, 90), sgr_parameter((shown >> 4U) & 0x0FU, 40, 100)};
}

// The text in the background's colour and the background in the text's:
// each parameter moves between the text's range and the background's.
constexpr Pen::Colours swapped(Pen::Colours colours) {
    constexpr int TO_BACKGROUND = 10;
    return {colours.background - TO_BACKGROUND, colours.foreground + TO_BACKGROUND};
}

// Numbers of cursor moves and colours: mostly one or two digits.
void append_number(std::string& out, int number) {
    if (number >= 0 && number < 10) {
        out += static_cast<char>('0' + number);
    } else if (number >= 10 && number < 100) {
        const char digits[2] = {static_cast<char>('0' + number / 10),
                                static_cast<char>('0' + number % 10)};
        out.append(digits, 2);
    } else {
        std::array<char, 12> digits{};
        const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
        out.append(digits.data(), result.ptr);
    }
}

bool same_cell(FrameCell a, FrameCell b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

FrameRow row_at(const Frame& frame, std::size_t row) {
    return row < frame.rows.size() ? frame.rows[row] : FrameRow{0, frame.final_colours};
}

const FrameCell* cells_of(const Frame& frame, std::size_t row) {
    return frame.cells.data() + row * static_cast<std::size_t>(frame.stride);
}

bool same_row(const Frame& shown, const Frame& next, std::size_t row) {
    const FrameRow before = row_at(shown, row);
    const FrameRow after = row_at(next, row);
    return before.length == after.length && before.blank == after.blank &&
           (after.length == 0 ||
            std::memcmp(cells_of(shown, row), cells_of(next, row),
                        static_cast<std::size_t>(after.length) * sizeof(FrameCell)) == 0);
}

// One row of a frame: its cells, and blanks past them.
class RowCells {
public:
    RowCells(const Frame& frame, std::size_t row)
        : cells_(row < frame.rows.size() ? cells_of(frame, row) : nullptr),
          row_(row_at(frame, row)),
          blank_{' ', 0, row_.blank} {}
    FrameCell operator[](int column) const {
        return column < row_.length ? cells_[column] : blank_;
    }
    int length() const { return row_.length; }
    CellColours blank() const { return row_.blank; }
    const FrameCell* cells() const { return cells_; }

private:
    const FrameCell* cells_;
    FrameRow row_;
    FrameCell blank_;
};

// Writes frames: the cells, the colours where they change, the cursor's
// moves, and where the cursor stands.
class FrameWriter {
public:
    FrameWriter(const Frame& next, std::string& out) : next_(next), out_(out) {}

    Pen pen() const { return pen_; }

    void whole(std::string_view line_end) {
        out_ += CURSOR_HOME;
        for (std::size_t row = 0; row < next_.rows.size(); ++row) {
            const FrameRow line = next_.rows[row];
            put_cells(row, 0, line.length);
            if (row + 1 == next_.rows.size()) {
                break;
            }
            append_colours(pen_, line.blank, out_);
            // A full line needs no erase, and in some terminals an erase there
            // would take the last character, where the cursor still stands.
            if (!next_.window || line.length < next_.window->columns) {
                out_ += ERASE_TO_LINE_END;
            }
            out_ += line_end;
        }
        const std::size_t last = next_.rows.size() - 1;
        if (next_.window && next_.rows[last].length >= next_.window->columns) {
            // The cursor waits on the last column of a full line, where an
            // erase would take that line's last character.
            erase_below_from(last, next_.rows[last].length);
            append_colours(pen_, next_.final_colours, out_);
            move_to(last, next_.cursor_column);
            return;
        }
        append_colours(pen_, next_.final_colours, out_);
        out_ += ERASE_BELOW;
    }

    void changes(const Frame& shown) {
        const auto rows = static_cast<std::size_t>(next_.window->rows);
        const auto last = static_cast<std::size_t>(next_.cursor_row);
        for (std::size_t row = 0; row < last; ++row) {
            if (!same_row(shown, next_, row)) {
                erase_line_from(row, change_row(shown, row));
            }
        }
        // The line the cursor ends on and every row below it are blank in
        // the colours in force after the frame: one erase does them all.
        int erase_from = next_.window->columns;
        if (!same_row(shown, next_, last)) {
            erase_from = change_row(shown, last);
        }
        bool below_changed = false;
        for (std::size_t row = last + 1; row < rows && !below_changed; ++row) {
            below_changed = !same_row(shown, next_, row);
        }
        if (below_changed) {
            erase_below_from(last, std::min(erase_from, next_.rows[last].length));
        } else {
            erase_line_from(last, erase_from);
        }
        if (pen_.shown != NO_COLOURS) {
            append_colours(pen_, next_.final_colours, out_);
        }
        move_to(last, next_.cursor_column);
    }

private:
    // Draws the changed runs of `row`; returns the column from which the
    // rest of the line is to be erased, as a line that got shorter or changed
    // its blank needs, or the window's width.
    int change_row(const Frame& shown, std::size_t row) {
        const RowCells before(shown, row);
        const RowCells after(next_, row);
        const int columns = next_.window->columns;
        // Within both rows' text the cells compare directly.
        const int common = std::min(before.length(), after.length());
        const FrameCell* old_cells = before.cells();
        const FrameCell* new_cells = after.cells();
        const auto differs = [&](int column) {
            return column < common ? !same_cell(old_cells[column], new_cells[column])
                                   : !same_cell(before[column], after[column]);
        };
        int erase_from = before.blank() != after.blank() ? after.length() : columns;
        const int end = std::min(std::max(before.length(), after.length()), columns);
        int column = 0;
        while (column < end) {
            if (!differs(column)) {
                ++column;
                continue;
            }
            if (column >= after.length()) {
                erase_from = std::min(erase_from, column);
                break;
            }
            // The changed run goes on over short gaps of unchanged cells.
            int run_end = column + 1;
            for (int at = run_end; at < after.length() && at - run_end <= LARGEST_GAP_DRAWN; ++at) {
                if (differs(at)) {
                    run_end = at + 1;
                }
            }
            move_to(row, column);
            put_cells(row, column, run_end);
            column = run_end;
        }
        return erase_from;
    }

    void erase_line_from(std::size_t row, int column) {
        if (column < next_.window->columns) {
            move_to(row, column);
            append_colours(pen_, row_at(next_, row).blank, out_);
            out_ += ERASE_TO_LINE_END;
        }
    }

    // A line that fills the window keeps its last character: the erase
    // starts on the row below.
    void erase_below_from(std::size_t row, int column) {
        if (column >= next_.window->columns) {
            ++row;
            column = 0;
        }
        if (row < static_cast<std::size_t>(next_.window->rows)) {
            move_to(row, column);
            append_colours(pen_, next_.final_colours, out_);
            out_ += ERASE_BELOW;
        }
    }

    // The cells' UTF-8 gathers in a buffer of its own, appended at once.
    void put_cells(std::size_t row, int from, int to) {
        const FrameCell* cells = cells_of(next_, row);
        std::array<char, 192> utf8;  // only its first `used` bytes are read
        std::size_t used = 0;
        for (int column = from; column < to; ++column) {
            const FrameCell cell = cells[column];
            if (cell.colours != pen_.shown && cell.colours != NO_COLOURS) {
                out_.append(utf8.data(), used);
                used = 0;
                append_colours(pen_, cell.colours, out_);
            }
            const std::string_view glyph = UTF8_OF_CP437[static_cast<unsigned char>(cell.byte)];
            if (used + MAX_GLYPH_BYTES > utf8.size()) {
                out_.append(utf8.data(), used);
                used = 0;
            }
            // Every glyph's table entry holds MAX_GLYPH_BYTES, its own first.
            std::memcpy(utf8.data() + used, glyph.data(), MAX_GLYPH_BYTES);
            used += glyph.size();
        }
        out_.append(utf8.data(), used);
        cursor_row_ = row;
        cursor_column_ = to;
        // On the last column the cursor waits there for a wrap: only a move
        // tells for sure where it goes next.
        cursor_known_ = !next_.window || to < next_.window->columns;
    }

    // The cursor to `column` of `row`: forward on its own row, else there
    // directly.
    void move_to(std::size_t row, int column) {
        if (cursor_known_ && cursor_row_ == row && cursor_column_ <= column) {
            if (column > cursor_column_ + 1) {
                out_ += CSI;
                append_number(out_, column - cursor_column_);
                out_ += 'C';
            } else if (column == cursor_column_ + 1) {
                out_ += "\x1b[C";
            }
        } else {
            out_ += CSI;
            append_number(out_, static_cast<int>(row) + 1);
            if (column > 0) {
                out_ += ';';
                append_number(out_, column + 1);
            }
            out_ += 'H';
        }
        cursor_known_ = true;
        cursor_row_ = row;
        cursor_column_ = column;
    }

    const Frame& next_;
    std::string& out_;
    Pen pen_;
    bool cursor_known_ = false;
    std::size_t cursor_row_ = 0;
    int cursor_column_ = 0;
};

bool same_window(const Frame& shown, const Frame& next) {
    return shown.window && next.window && shown.window->rows == next.window->rows &&
           shown.window->columns == next.window->columns;
}

// Which row a window of `rows` shows line `line` of `line_count` lines on:
// all lines when they fit, else the top ones and the two last; -1 for a
// line not shown.
int row_of_line(std::size_t line, std::size_t line_count, std::size_t rows) {
    if (line_count <= rows) {
        return static_cast<int>(line);
    }
    if (line + 2 < rows) {
        return static_cast<int>(line);
    }
    if (line + 1 == line_count) {
        return static_cast<int>(rows) - 1;
    }
    if (rows >= 2 && line + 2 == line_count) {
        return static_cast<int>(rows) - 2;
    }
    return -1;
}

std::size_t count_lines(std::string_view text) {
    std::size_t count = 1;
    for (const char* at = text.data();
         (at = static_cast<const char*>(std::memchr(
              at, '\n', static_cast<std::size_t>(text.data() + text.size() - at)))) != nullptr;
         ++at) {
        ++count;
    }
    return count;
}

std::size_t longest_line(std::string_view text) {
    std::size_t longest = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
        longest = std::max(longest, end - start);
    }
    return std::max(longest, text.size() - start);
}

}  // namespace

void append_colours(Pen& pen, CellColours colours, std::string& out) {
    if (colours == NO_COLOURS || colours == pen.shown) {
        return;
    }
    const Pen::Colours wanted = colours_of(colours);
    pen.shown = colours;
    if (pen.sent && !pen.reversed && swapped(*pen.sent) == wanted) {
        // Where the wanted colours are those in force swapped, as a tile
        // beyond the palette is on the normal colours, reverse video says it
        // shorter: a console that counts escape sequences toward its width
        // (Wine's) then still fits a row of four such tiles in 80 columns.
        out += REVERSE_VIDEO;
        pen.reversed = true;
        return;
    }
    out += CSI;
    bool first = true;
    const auto add = [&](int parameter) {
        if (!first) {
            out += ';';
        }
        first = false;
        append_number(out, parameter);
    };
    if (!pen.sent) {
        // Nothing is known of what the terminal shows: a reset first, so that
        // no reverse video, bold or underline left from before (by an earlier
        // frame or by another program) changes what follows.
        add(RESET_RENDITION);
    }
    if (pen.reversed) {
        out += REVERSE_VIDEO_OFF;
        first = false;
        pen.reversed = false;
    }
    if (!pen.sent || pen.sent->foreground != wanted.foreground) {
        add(wanted.foreground);
    }
    if (!pen.sent || pen.sent->background != wanted.background) {
        add(wanted.background);
    }
    out += 'm';
    pen.sent = wanted;
}

// One pass over the text, run by run: one colour decision per run.
void lay_out_frame(const ScreenText& screen, std::optional<WindowSize> window, Frame& frame) {
    const std::string_view text = screen.text();
    const std::size_t line_count = count_lines(text);
    const std::size_t row_count =
        window ? std::min(line_count, static_cast<std::size_t>(std::max(window->rows, 1)))
               : line_count;
    const int width = window ? std::max(window->columns, 0) : static_cast<int>(longest_line(text));
    frame.window = window;
    frame.stride = width;
    frame.cells.resize(row_count * static_cast<std::size_t>(width));
    frame.rows.resize(row_count);
    frame.final_colours = screen.attribute() ? shown_attribute(*screen.attribute()) : NO_COLOURS;

    const std::vector<ScreenText::RunStart>& starts = screen.run_starts();
    std::size_t line = 0;
    int row = row_of_line(line, line_count, row_count);
    FrameCell* cells = frame.cells.data();
    int column = 0;
    for (std::size_t run = 0; run < starts.size(); ++run) {
        const CellColours colours =
            starts[run].attribute ? shown_attribute(*starts[run].attribute) : NO_COLOURS;
        const char* at = text.data() + starts[run].offset;
        const char* const run_end =
            text.data() + (run + 1 < starts.size() ? starts[run + 1].offset : text.size());
        while (at < run_end) {
            const auto* line_end = static_cast<const char*>(
                std::memchr(at, '\n', static_cast<std::size_t>(run_end - at)));
            const char* const piece_end = line_end != nullptr ? line_end : run_end;
            const auto length = static_cast<int>(piece_end - at);
            if (row >= 0 && column < width) {
                const char* source = at;
                FrameCell* target = cells + column;
                FrameCell* const target_end = cells + std::min(column + length, width);
                while (target != target_end) {
                    *target++ = FrameCell{*source++, 0, colours};
                }
            }
            column += length;
            if (line_end == nullptr) {
                break;
            }
            // The rest of the line is erased in the colours in force.
            if (row >= 0) {
                frame.rows[static_cast<std::size_t>(row)] =
                    FrameRow{std::min(column, width), colours};
            }
            row = row_of_line(++line, line_count, row_count);
            cells = frame.cells.data() +
                    static_cast<std::size_t>(std::max(row, 0)) * static_cast<std::size_t>(width);
            column = 0;
            at = line_end + 1;
        }
    }
    frame.rows.back() = FrameRow{std::min(column, width), frame.final_colours};
    frame.cursor_row = static_cast<int>(row_count) - 1;
    // A line that fills the window leaves the cursor on its last column.
    frame.cursor_column = window ? std::min(frame.rows.back().length, std::max(width - 1, 0))
                                 : frame.rows.back().length;
}

Pen encode_frame(const Frame* shown, const Frame& next, std::string_view line_end,
                 std::string& out) {
    out += BEGIN_SYNC;
    out += HIDE_CURSOR;
    FrameWriter writer(next, out);
    if (shown != nullptr && same_window(*shown, next)) {
        writer.changes(*shown);
    } else {
        writer.whole(line_end);
    }
    out += SHOW_CURSOR;
    out += END_SYNC;
    return writer.pen();
}

}  // namespace fichas
