// What a terminal receives for the console model: attribute words become
// ANSI colours, code page 437 glyph bytes become UTF-8, a clear becomes
// escape sequences. The bytes gather in a buffer that its owner sends in
// one write, so a whole frame reaches the terminal at once.
//
// Output that is not a terminal gets the same text as plain UTF-8: no
// escape sequence, and a form feed for each clear, so that a pager or a
// printer shows one screen per page.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console.h"
#include "screen_text.h"
#include "terminal_frame.h"
#include "window_size.h"

namespace fichas {

// The window a frame is shown in, measured afresh for each frame; none
// when the window has no known size.
using WindowMeasure = std::function<std::optional<WindowSize>()>;

class TerminalOutput {
public:
    enum class Medium {
        terminal,    // escape sequences, colours, frames drawn in place
        plain_text,  // a pipe or a file: the text alone
    };
    enum class LineEnd {
        // "\n" alone: in plain text as POSIX files have it, and on a POSIX
        // terminal, whose driver adds the carriage return (its ONLCR, which
        // the game's terminal session keeps on while it draws).
        lf,
        // "\r\n", as Windows files and consoles have it.
        crlf,
    };

    enum class Frames {
        whole,  // every frame drawn whole
        // A frame drawn as its changes wherever the terminal is known to
        // show the frame before it (see clear()). Not for Wine's console,
        // which shows changes scattered over its screen with cells lost at
        // their edges.
        changes,
    };

    // With a `measure_window`, the window is measured anew at every clear().
    explicit TerminalOutput(Medium medium = Medium::terminal, LineEnd line_end = LineEnd::lf,
                            WindowMeasure measure_window = {}, Frames frames = Frames::whole);

    // Frames begun after this are laid out for `window` (none: they are
    // shown whole and uncut, as by default).
    void set_window(std::optional<WindowSize> window);

    // Starts a frame: what follows, until the frame ends, is drawn over the
    // old screen from its top-left corner, and whatever the frame does not
    // cover is erased. In plain text, a form feed.
    //
    // With Frames::changes, a frame goes out as the changes from the frame
    // before it when the terminal is known to show that one: not for the
    // first, nor after anything was written below a frame (a question, a
    // closing line, an answer's echo), which may have scrolled the screen,
    // nor in a window of another size. Otherwise it goes out whole.
    //
    // In a window too small for the frame, nothing scrolls and nothing
    // wraps: the frame shows as lay_out_frame has it.
    void clear();
    // Colours go out with the next text, and only where they differ from
    // what the terminal shows. Plain text has none.
    void set_attribute(Attribute word) {
        if (!plain()) {
            screen_.set_attribute(word);
        }
    }
    // Outside a frame, text goes out as it comes, below the frame; on a
    // terminal each newline also erases the rest of its line.
    void write(std::string_view cp437_bytes) {
        screen_.write(cp437_bytes);
        if (!in_frame_ && !cp437_bytes.empty()) {
            write_below_frame(cp437_bytes);
        }
    }

    // Text that the terminal showed by itself, as the echo of a typed
    // answer: part of the screen from now on, and not sent.
    void note_shown(std::string_view cp437_bytes);
    // Draws the whole screen again, colours included, from what was written
    // since the last clear: for a terminal that another program, a stop or a
    // resize has changed behind the game's back. Nothing in plain text.
    void repaint();
    // What was written since the last clear, and what the terminal showed
    // since.
    const ScreenText& screen() const { return screen_; }

    // The bytes built and not yet sent. A frame joins them when it ends:
    // only then is it known what of it the window shows.
    const std::string& pending() const { return pending_; }
    // Everything pending, the frame begun by clear() ended, to be sent at
    // once. Call it where the program waits, not at every line end: it
    // ends a frame.
    const std::string& end_frame();
    // Forgets what is pending, once it has been sent; the buffer is kept.
    void clear_pending() { pending_.clear(); }
    // end_frame(), and the bytes taken: the buffer is left empty.
    std::string take_frame();

private:
    bool plain() const { return medium_ == Medium::plain_text; }
    void write_below_frame(std::string_view cp437_bytes);
    void append_translated(std::string_view cp437_bytes);
    void put_frame(bool whole);

    Medium medium_;
    std::string_view line_end_;
    Frames frames_;
    // Measures the window at clear(), if set.
    WindowMeasure measure_window_;
    std::optional<WindowSize> window_;
    // What the game wrote since its last clear, and what was echoed: the
    // one record of the screen.
    ScreenText screen_;
    // A clear() began a frame that the next end_frame() ends.
    bool in_frame_ = false;

    std::string pending_;
    // The frame the terminal shows, if it is known, and the next one; their
    // buffers are swapped and reused.
    Frame shown_;
    bool shown_known_ = false;
    Frame next_;
    // The colours in force, for text written outside a frame.
    Pen pen_;
};

}  // namespace fichas
