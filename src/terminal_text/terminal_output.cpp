#include "terminal_output.h"

#include <string>
#include <utility>
#include <vector>

#include "code_page_437.h"
#include "screen_text.h"

namespace fichas {

namespace {

// Every control sequence the screen is drawn with. A frame goes out as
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
// Top-left corner.
constexpr std::string_view CURSOR_HOME = "\x1b[H";
// Both erases paint in the background in force, so the colours go out first.
constexpr std::string_view ERASE_TO_LINE_END = "\x1b[K";
constexpr std::string_view ERASE_BELOW = "\x1b[J";
// Select Graphic Rendition: CSI, parameters separated by ';', then 'm'.
constexpr std::string_view SGR_START = "\x1b[";
constexpr char SGR_END = 'm';
// Reverse video swaps the colours in force; its parameter 27 ends it.
constexpr std::string_view REVERSE_VIDEO = "\x1b[7m";
constexpr std::string_view REVERSE_VIDEO_OFF = "27";
// A new page, in plain text: what the platform's own clear writes into a
// file.
constexpr char FORM_FEED = '\f';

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

}  // namespace

TerminalOutput::TerminalOutput(Medium medium, LineEnd line_end, WindowMeasure measure_window)
    : medium_(medium),
      line_end_(line_end == LineEnd::crlf ? "\r\n" : "\n"),
      measure_window_(std::move(measure_window)) {}

void TerminalOutput::set_window(std::optional<WindowSize> window) { window_ = window; }

TerminalOutput::Colours TerminalOutput::colours_of(Attribute word) {
    const Attribute shown = shown_attribute(word);
    return {sgr_parameter(shown & 0x0FU, 30, 90), sgr_parameter((shown >> 4) & 0x0FU, 40, 100)};
}

void TerminalOutput::clear() {
    if (plain()) {
        pending_ += FORM_FEED;
        return;
    }
    if (in_frame_) {
        put_frame();
    } else {
        pending_ += BEGIN_SYNC;
        pending_ += HIDE_CURSOR;
        in_frame_ = true;
    }
    pending_ += CURSOR_HOME;
    if (measure_window_) {
        window_ = measure_window_();
    }
    frame_.clear();
}

// Only noted here: the colours go out with the next text, so a change that
// is undone before anything is written costs nothing.
void TerminalOutput::set_attribute(Attribute word) {
    if (medium_ == Medium::terminal) {
        word_ = word;
        wanted_ = colours_of(word);
        frame_.set_attribute(word);
    }
}

// A frame is kept until it ends, when the window it is shown in is known
// to hold it; other text goes out as it comes.
void TerminalOutput::write(std::string_view cp437_bytes) {
    if (in_frame_) {
        frame_.write(cp437_bytes);
        return;
    }
    for (const char byte : cp437_bytes) {
        send_colours();
        append_translated(static_cast<unsigned char>(byte));
    }
}
std::string TerminalOutput::take_frame() {
    if (in_frame_) {
        put_frame();
    }
    send_colours();
    if (in_frame_) {
        pending_ += ERASE_BELOW;
        pending_ += SHOW_CURSOR;
        pending_ += END_SYNC;
        in_frame_ = false;
    }
    return std::exchange(pending_, {});
}

void TerminalOutput::forget_colours() {
    sent_.reset();
    reversed_ = false;
}

// Only the parameters that change go out. Where the wanted colours are
// those in force swapped, as a tile beyond the palette is on the normal
// colours, reverse video says it shorter: a console that counts escape
// sequences toward its width (Wine's) then still fits a row of four such
// tiles in 80 columns.
void TerminalOutput::send_colours() {
    if (!wanted_ || wanted_ == shown_colours()) {
        return;
    }
    if (sent_ && !reversed_ && swapped(*sent_) == *wanted_) {
        pending_ += REVERSE_VIDEO;
        reversed_ = true;
        return;
    }
    std::string parameters;
    const auto add = [&parameters](std::string_view parameter) {
        if (!parameters.empty()) {
            parameters += ';';
        }
        parameters += parameter;
    };
    if (reversed_) {
        add(REVERSE_VIDEO_OFF);
        reversed_ = false;
    }
    if (!sent_ || sent_->foreground != wanted_->foreground) {
        add(std::to_string(wanted_->foreground));
    }
    if (!sent_ || sent_->background != wanted_->background) {
        add(std::to_string(wanted_->background));
    }
    pending_ += SGR_START;
    pending_ += parameters;
    pending_ += SGR_END;
    sent_ = wanted_;
}

std::optional<TerminalOutput::Colours> TerminalOutput::shown_colours() const {
    if (!sent_) {
        return std::nullopt;
    }
    return reversed_ ? swapped(*sent_) : *sent_;
}

// The text in the background's colour and the background in the text's:
// each parameter moves between the text's range and the background's.
TerminalOutput::Colours TerminalOutput::swapped(Colours colours) {
    constexpr int TO_BACKGROUND = 10;
    return {colours.background - TO_BACKGROUND, colours.foreground + TO_BACKGROUND};
}

void TerminalOutput::append_translated(unsigned char byte) {
    if (byte == '\n' && plain()) {
        pending_ += line_end_;
    } else if (byte == '\n') {
        pending_ += ERASE_TO_LINE_END;
        pending_ += line_end_;
    } else if (byte < 0x80) {
        pending_ += static_cast<char>(byte);
    } else {
        append_utf8(pending_, character_of_cp437(byte));
    }
}

// The frame's text, clipped to the window if one is known, each run in its
// colours; the colours set last stay wanted after it.
void TerminalOutput::put_frame() {
    const std::vector<TextRun> clipped =
        window_ ? clip_to_window(frame_.runs(), *window_) : std::vector<TextRun>{};
    const std::vector<TextRun>& runs = window_ ? clipped : frame_.runs();
    int column = 0;
    for (const TextRun& run : runs) {
        wanted_ = run.attribute ? std::optional(colours_of(*run.attribute)) : std::nullopt;
        for (const char byte : run.text) {
            put(static_cast<unsigned char>(byte), column);
        }
    }
    wanted_ = word_ ? std::optional(colours_of(*word_)) : std::nullopt;
    frame_.clear();
}

// One byte of a frame at `column` of its line, which a clipped frame's
// lines never pass.
void TerminalOutput::put(unsigned char byte, int& column) {
    send_colours();
    if (byte != '\n') {
        append_translated(byte);
        ++column;
        return;
    }
    // A full line needs no erase, and in some terminals an erase there would
    // take the last character, where the cursor still stands.
    if (!window_ || column < window_->columns) {
        pending_ += ERASE_TO_LINE_END;
    }
    pending_ += line_end_;
    column = 0;
}

}  // namespace fichas
