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

    // With a `measure_window`, the window is measured anew at every clear().
    explicit TerminalOutput(Medium medium = Medium::terminal, LineEnd line_end = LineEnd::lf,
                            WindowMeasure measure_window = {});

    // Frames begun after this show only what fits in `window` (none: they
    // are shown whole, as by default).
    void set_window(std::optional<WindowSize> window);

    // Starts a frame: what follows is drawn over the old screen from its
    // top-left corner, and the take_frame() that ends it erases whatever the
    // frame did not cover. In plain text, a form feed.
    //
    // In a window too small for the frame, nothing scrolls and nothing
    // wraps: the frame shows as clip_to_window has it.
    void clear();
    // Colours go out with the next text, and only where they differ from
    // what the terminal shows. Plain text has none.
    void set_attribute(Attribute word);
    // On a terminal each newline also erases the rest of its line.
    void write(std::string_view cp437_bytes);

    // The bytes built and not yet sent. A frame's text joins them when the
    // frame ends: only then is it known what of it the window shows.
    const std::string& pending() const { return pending_; }
    // Everything pending, the frame begun by clear() ended, to be sent at
    // once; the buffer is left empty. Call it where the program waits, not
    // at every line end: it ends a frame.
    std::string take_frame();

    // After this, the next set_attribute() sends its colours even if they
    // match the last ones sent (for when the terminal's colours were reset
    // behind this object's back, as on suspend).
    void forget_colours();

private:
    // One colour pair as SGR parameters: 30-37 or 90-97 for the text,
    // 40-47 or 100-107 for the background.
    struct Colours {
        int foreground;
        int background;
        bool operator==(const Colours&) const = default;
    };
    static Colours colours_of(Attribute word);
    static Colours swapped(Colours colours);

    // Sends an SGR for whatever part of the wanted colours the terminal
    // does not show yet.
    void send_colours();
    std::optional<Colours> shown_colours() const;
    void append_translated(unsigned char byte);

    bool plain() const { return medium_ == Medium::plain_text; }
    void put_frame();
    void put(unsigned char byte, int& column);

    Medium medium_;
    std::string_view line_end_;
    // Measures the window at clear(), if set.
    WindowMeasure measure_window_;
    std::optional<WindowSize> window_;
    // The frame begun by the last clear(), kept until it ends.
    ScreenText frame_;

    std::string pending_;
    // None until the first set_attribute(): the terminal's own colours.
    std::optional<Attribute> word_;
    std::optional<Colours> wanted_;
    // The colour parameters the terminal was last told, none when unknown,
    // and whether reverse video shows them swapped.
    std::optional<Colours> sent_;
    bool reversed_ = false;
    // A clear() began a frame that the next take_frame() ends.
    bool in_frame_ = false;
};

}  // namespace fichas
