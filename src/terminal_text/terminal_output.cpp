#include "terminal_output.h"

#include <string>
#include <utility>

#include "code_page_437.h"

namespace fichas {

namespace {

// A new page, in plain text: what the platform's own clear writes into a
// file.
constexpr char FORM_FEED = '\f';

}  // namespace

TerminalOutput::TerminalOutput(Medium medium, LineEnd line_end, WindowMeasure measure_window,
                               Frames frames)
    : medium_(medium),
      line_end_(line_end == LineEnd::crlf ? "\r\n" : "\n"),
      frames_(frames),
      measure_window_(std::move(measure_window)) {}

void TerminalOutput::set_window(std::optional<WindowSize> window) { window_ = window; }

void TerminalOutput::clear() {
    screen_.clear();
    if (plain()) {
        pending_ += FORM_FEED;
        return;
    }
    if (measure_window_) {
        window_ = measure_window_();
    }
    in_frame_ = true;
}

// Text below a frame may scroll the screen: the next frame is drawn whole.
// Once what came before it was sent, the game has waited, and another
// program may have changed the colours meanwhile: they are stated again.
void TerminalOutput::write_below_frame(std::string_view cp437_bytes) {
    shown_known_ = false;
    if (pending_.empty()) {
        pen_ = Pen{};
    }
    if (!plain() && screen_.attribute()) {
        append_colours(pen_, shown_attribute(*screen_.attribute()), pending_);
    }
    append_translated(cp437_bytes);
}

void TerminalOutput::note_shown(std::string_view cp437_bytes) {
    screen_.write(cp437_bytes);
    shown_known_ = false;
}

void TerminalOutput::repaint() {
    if (plain()) {
        return;
    }
    shown_known_ = false;
    if (in_frame_) {
        return;  // the frame being built goes out whole
    }
    if (measure_window_) {
        window_ = measure_window_();
    }
    put_frame(true);
}

const std::string& TerminalOutput::end_frame() {
    if (in_frame_) {
        put_frame(frames_ == Frames::whole || !shown_known_);
        in_frame_ = false;
    } else if (!plain() && screen_.attribute()) {
        // The echo of what the player types shows in the colours set last.
        append_colours(pen_, shown_attribute(*screen_.attribute()), pending_);
    }
    return pending_;
}

std::string TerminalOutput::take_frame() {
    end_frame();
    return std::exchange(pending_, {});
}

void TerminalOutput::put_frame(bool whole) {
    lay_out_frame(screen_, window_, next_);
    pen_ = encode_frame(whole ? nullptr : &shown_, next_, line_end_, pending_);
    std::swap(shown_, next_);
    shown_known_ = true;
}

// Code page 437 as UTF-8, and each newline as the line end; on a terminal
// it also erases the rest of its line.
void TerminalOutput::append_translated(std::string_view cp437_bytes) {
    for (const char byte : cp437_bytes) {
        if (byte == '\n') {
            if (!plain()) {
                pending_ += ERASE_TO_LINE_END;
            }
            pending_ += line_end_;
        } else {
            pending_ += UTF8_OF_CP437[static_cast<unsigned char>(byte)];
        }
    }
}

}  // namespace fichas
