// A screen as a terminal is to show it, and the bytes that draw it.
//
// lay_out_frame() lays out what the game wrote since the last clear as the
// window shows it: a cell (a code page 437 byte and the colours it shows
// in) per column of each line, each line cut at the window's width, and a
// text taller than the window cut to what fits without scrolling.
//
// encode_frame() is pure: from the frame the terminal shows now (none when
// that is not known) and the next one, it appends the bytes that draw the
// next one. With nothing known it draws the whole screen from the top-left
// corner, every colour stated; otherwise only what changed: a cursor move
// to each changed run of cells, colours where they differ, an erase where
// a line got shorter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen_text.h"
#include "window_size.h"

namespace fichas {

// Erases the rest of the cursor's line in the background in force: what a
// line end on a terminal sends before it, in a frame and below one.
inline constexpr std::string_view ERASE_TO_LINE_END = "\x1b[K";

// The colours of a cell: an attribute word as shown (shown_attribute), or
// NO_COLOURS for text written before any attribute was set, which shows in
// whatever colours the terminal has.
using CellColours = std::uint16_t;
inline constexpr CellColours NO_COLOURS = 0xFFFF;

// Without padding, so that rows of cells compare as bytes.
struct FrameCell {
    char byte;  // code page 437
    char unused = 0;
    CellColours colours;
    bool operator==(const FrameCell&) const = default;
};
static_assert(sizeof(FrameCell) == 4);

struct FrameRow {
    int length;  // cells of text; the rest of the row is blank
    // The colours the rest of the row is blank in: those in force at the
    // line's end, where the line was erased.
    CellColours blank;
};

struct Frame {
    std::optional<WindowSize> window;  // none: lines are not cut
    int stride = 0;                    // cells kept per row
    std::vector<FrameCell> cells;      // row by row, `stride` per row
    std::vector<FrameRow> rows;        // the text's lines; below them all is blank
    // Where the text ends: the cursor's place after it.
    int cursor_row = 0;
    int cursor_column = 0;
    // The colours in force after the frame: of the attribute set last.
    CellColours final_colours = NO_COLOURS;
};

// Lays out `screen` for `window` into `frame`, reusing its buffers. In a
// window too small for the text nothing scrolls and nothing wraps: each
// line is cut at the window's width, and a text taller than the window
// keeps its top lines in all but the two bottom rows, which show its last
// full line and the line it ends on (a question, a prompt or the empty
// line that holds the cursor); a window of one row shows that last line
// alone.
void lay_out_frame(const ScreenText& screen, std::optional<WindowSize> window, Frame& frame);

// The colours the terminal was last told, as SGR parameters, and whether
// reverse video shows them swapped; none when not known.
struct Pen {
    struct Colours {
        int foreground;  // 30-37, 90-97
        int background;  // 40-47, 100-107
        bool operator==(const Colours&) const = default;
    };
    std::optional<Colours> sent;
    bool reversed = false;
    CellColours shown = NO_COLOURS;  // the colours in force, none when not known
};

// Appends the SGR that makes `colours` those in force, only the parameters
// that change; nothing for NO_COLOURS.
void append_colours(Pen& pen, CellColours colours, std::string& out);

// Appends the bytes that turn `shown` (null: not known) into `next`, inside
// synchronized output with the cursor hidden; each line of a whole screen
// ends in `line_end`. Returns the colours in force afterwards. `shown` is
// of use only for a frame laid out for the same window.
Pen encode_frame(const Frame* shown, const Frame& next, std::string_view line_end,
                 std::string& out);

}  // namespace fichas
