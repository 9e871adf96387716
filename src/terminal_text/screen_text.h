// What the screen shows since its last clear, as the game wrote it: runs of
// code page 437 text, each in one attribute. Kept to draw the screen again,
// or to lay it out as character cells.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"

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
    // Nothing written nor cleared since the start or the last clear().
    bool empty() const { return runs_.empty(); }
    std::optional<Attribute> attribute() const { return attribute_; }

private:
    std::vector<TextRun> runs_;
    std::optional<Attribute> attribute_;
};

// The attribute a word shows in, on every platform: the console's colours
// end at 0xFF, and words above it (tiles of 65536 and more) show as black
// text on bright white, readable and a pair no smaller tile gets.
constexpr Attribute shown_attribute(Attribute word) {
    constexpr Attribute BEYOND_THE_PALETTE = 0xF0;
    return word > 0xFF ? BEYOND_THE_PALETTE : word;
}

}  // namespace fichas
