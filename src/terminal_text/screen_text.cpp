#include "screen_text.h"

#include <algorithm>
#include <cstddef>

namespace fichas {

std::vector<TextLine> lines_of(const std::vector<TextRun>& runs, int columns) {
    std::vector<TextLine> lines(1);
    int column = 0;
    for (const TextRun& run : runs) {
        std::string_view text = run.text;
        for (;;) {
            const std::size_t end = std::min(text.find('\n'), text.size());
            const auto room = static_cast<std::size_t>(std::max(columns - column, 0));
            lines.back().push_back(
                TextRun{run.attribute, std::string(text.substr(0, std::min(end, room)))});
            column += static_cast<int>(std::min(end, room));
            if (end == text.size()) {
                break;
            }
            lines.emplace_back();
            column = 0;
            text.remove_prefix(end + 1);
        }
    }
    return lines;
}

std::vector<TextRun> clip_to_window(const std::vector<TextRun>& runs, WindowSize window) {
    const std::vector<TextLine> lines = lines_of(runs, window.columns);
    std::vector<const TextLine*> shown;
    if (static_cast<int>(lines.size()) <= window.rows) {
        for (const TextLine& line : lines) {
            shown.push_back(&line);
        }
    } else {
        const auto top = static_cast<std::size_t>(std::max(window.rows - 2, 0));
        for (std::size_t at = 0; at < top; ++at) {
            shown.push_back(&lines[at]);
        }
        if (window.rows >= 2) {
            shown.push_back(&lines[lines.size() - 2]);
        }
        shown.push_back(&lines.back());
    }
    // Joined again, a run that goes on in the same attribute as one run.
    std::vector<TextRun> clipped;
    for (const TextLine* line : shown) {
        if (!clipped.empty()) {
            clipped.back().text += '\n';
        }
        for (const TextRun& run : *line) {
            if (!clipped.empty() && clipped.back().attribute == run.attribute) {
                clipped.back().text += run.text;
            } else {
                clipped.push_back(run);
            }
        }
    }
    return clipped;
}

void ScreenText::clear() { runs_.assign(1, TextRun{attribute_, {}}); }

// A run that holds no text yet takes the new attribute instead of leaving
// an empty run behind.
void ScreenText::set_attribute(Attribute word) {
    attribute_ = word;
    if (!runs_.empty() && runs_.back().text.empty()) {
        runs_.back().attribute = word;
    } else {
        runs_.push_back(TextRun{word, {}});
    }
}

void ScreenText::write(std::string_view cp437_bytes) {
    if (runs_.empty()) {
        runs_.push_back(TextRun{attribute_, {}});
    }
    runs_.back().text.append(cp437_bytes);
}

}  // namespace fichas
