/*
 * Splits runs into lines cut at a width, and rebuilds a ScreenText's runs from its single text
 * buffer and its run starts.
 */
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
            // Bytes past the width are dropped: at column 8 of 10, "abcd" keeps "ab" and the
            // column becomes 10. An empty piece is still pushed as a run.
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

void ScreenText::clear() {
    text_.clear();
    // One start at offset 0 makes empty() false afterwards, unlike a fresh ScreenText.
    starts_.assign(1, RunStart{0, attribute_});
}

const std::vector<TextRun>& ScreenText::runs() const {
    // runs_ is reused, so a reference from an earlier call changes on the next call.
    runs_.clear();
    for (std::size_t at = 0; at < starts_.size(); ++at) {
        const std::size_t end = at + 1 < starts_.size() ? starts_[at + 1].offset : text_.size();
        runs_.push_back(TextRun{starts_[at].attribute,
                                text_.substr(starts_[at].offset, end - starts_[at].offset)});
    }
    return runs_;
}

}  // namespace fichas
