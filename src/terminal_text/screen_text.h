// What the screen shows since its last clear, as the game wrote it: runs of
// code page 437 text, each in one attribute. Kept to draw the screen again,
// or to lay it out as character cells.
#pragma once

#include <cstddef>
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

// Kept as one string of text and the places where its attributes change,
// so that a screen drawn again and again reuses its buffers.
class ScreenText {
public:
    // Where a run starts in text(), and its attribute.
    struct RunStart {
        std::size_t offset;
        std::optional<Attribute> attribute;
    };

    // Forgets the runs; what follows is written in the attribute in force.
    void clear();
    // A run goes on through the same attribute set again, and a run that
    // holds no text yet takes the new attribute instead of leaving an empty
    // run behind. (Inline, as the two calls that every piece of a drawing
    // makes.)
    void set_attribute(Attribute word) {
        attribute_ = word;
        if (!starts_.empty() && starts_.back().attribute == word) {
            return;
        }
        if (!starts_.empty() && starts_.back().offset == text_.size()) {
            starts_.back().attribute = word;
        } else {
            starts_.push_back(RunStart{text_.size(), word});
        }
    }
    void write(std::string_view cp437_bytes) {
        if (starts_.empty()) {
            starts_.push_back(RunStart{0, attribute_});
        }
        text_.append(cp437_bytes);
    }

    // The runs, made afresh at each call.
    const std::vector<TextRun>& runs() const;
    // Nothing written nor cleared since it was made.
    bool empty() const { return starts_.empty(); }
    std::optional<Attribute> attribute() const { return attribute_; }

    // All the runs' text, and where each run starts in it, in order; a run
    // may start at the very end, holding no text yet.
    std::string_view text() const { return text_; }
    const std::vector<RunStart>& run_starts() const { return starts_; }

private:
    std::string text_;
    std::vector<RunStart> starts_;
    std::optional<Attribute> attribute_;
    mutable std::vector<TextRun> runs_;
};

// One line of runs, without its newline.
using TextLine = std::vector<TextRun>;

// The lines of `runs`, each cut at `columns` bytes.
std::vector<TextLine> lines_of(const std::vector<TextRun>& runs, int columns);

// The attribute a word shows in, on every platform: the console's colours
// end at 0xFF, and words above it (tiles of 65536 and more) show as black
// text on bright white, readable and a pair no smaller tile gets.
constexpr Attribute shown_attribute(Attribute word) {
    constexpr Attribute BEYOND_THE_PALETTE = 0xF0;
    return word > 0xFF ? BEYOND_THE_PALETTE : word;
}

}  // namespace fichas
