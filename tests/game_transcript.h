// What a whole game showed on the recording console, cut where the screen
// was cleared: the text before the first drawing, and each drawing with
// what was written after it until the next.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "recording_console.h"

namespace fichas::testing {

inline constexpr int SCREEN_LINES = 21;

// One drawing: its 21 lines, each ending in "\n", and what was written after
// them until the next drawing.
struct Screen {
    std::string drawing;
    std::string after;
};

struct Transcript {
    std::string before_first_drawing;
    std::vector<Screen> screens;
};

// The text from one clear to the next, split after the drawing's last line.
inline Screen screen_of(const std::string& shown) {
    std::size_t end = 0;
    for (int line = 0; line < SCREEN_LINES; ++line) {
        const std::size_t newline = shown.find('\n', end);
        if (newline == std::string::npos) {
            ADD_FAILURE() << "a drawing of fewer than 21 lines: " << shown;
            return {shown, {}};
        }
        end = newline + 1;
    }
    return {shown.substr(0, end), shown.substr(end)};
}

inline Transcript transcript_of(const RecordingConsole& console) {
    std::vector<std::string> parts(1);
    for (const auto& event : console.events()) {
        if (event.kind == RecordingConsole::Event::Kind::clear) {
            parts.emplace_back();
        } else if (event.kind == RecordingConsole::Event::Kind::text) {
            parts.back() += event.text;
        }
    }
    Transcript transcript{parts.front(), {}};
    for (auto part = parts.begin() + 1; part != parts.end(); ++part) {
        transcript.screens.push_back(screen_of(*part));
    }
    return transcript;
}

// `text` cut at every "\n": a text that ends in "\n" ends in an empty line,
// so that a line end too many or too few shows.
inline std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
        lines.emplace_back(text.substr(start, end - start));
    }
    lines.emplace_back(text.substr(start));
    return lines;
}

}  // namespace fichas::testing
