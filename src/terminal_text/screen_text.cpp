#include "screen_text.h"

namespace fichas {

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
