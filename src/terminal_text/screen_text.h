// What the screen shows since its last clear, as the game wrote it: runs of
// code page 437 text, each in one attribute. Kept to draw the screen again,
// or to lay it out as character cells.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "window_size.h"

namespace fichas {

// Text written in one attribute; none for text written before any
// attribute was set, which shows in the console's own colours.
struct TextRun {
    std::optional<Attribute> attribute;
    std::string text;
    bool operator==(const TextRun&) const = default;
};

class ScreenText {
public:
    // Forgets the runs; what follows is written in the attribute in force.
    void clear();
    void set_attribute(Attribute word);
    void write(std::string_view cp437_bytes);

    const std::vector<TextRun>& runs() const { return runs_; }
    // Nothing written nor cleared since it was made.
    bool empty() const { return runs_.empty(); }
    std::optional<Attribute> attribute() const { return attribute_; }

private:
    std::vector<TextRun> runs_;
    std::optional<Attribute> attribute_;
};

// One line of runs, without its newline.
using TextLine = std::vector<TextRun>;

// The lines of `runs`, each cut at `columns` bytes.
std::vector<TextLine> lines_of(const std::vector<TextRun>& runs, int columns);

// `runs` as a window of `window` shows them when drawn from its top-left
// corner, where nothing may scroll and nothing may wrap: each line cut at
// the window's width, and a text taller than the window keeps its top
// lines in all but the two bottom rows, which show its last full line and
// the line it ends on (a question, a prompt or the empty line that holds
// the cursor); a window of one row shows that last line alone. Runs keep
// their attributes, those cut to nothing included.
std::vector<TextRun> clip_to_window(const std::vector<TextRun>& runs, WindowSize window);

// The attribute a word shows in, on every platform: the console's colours
// end at 0xFF, and words above it (tiles of 65536 and more) show as black
// text on bright white, readable and a pair no smaller tile gets.
constexpr Attribute shown_attribute(Attribute word) {
    constexpr Attribute BEYOND_THE_PALETTE = 0xF0;
    return word > 0xFF ? BEYOND_THE_PALETTE : word;
}

}  // namespace fichas
