// What a terminal receives for the console model: attribute words become
// ANSI colours, code page 437 glyph bytes become UTF-8, a clear becomes
// escape sequences. The bytes gather in a buffer that goes out in one
// write(2), so a whole frame reaches the terminal at once.
//
// Output that is not a terminal gets the same text as plain UTF-8: no
// escape sequence, "\n" line ends, and a form feed for each clear, so that
// a pager or a printer shows one screen per page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"

namespace fichas {

// A terminal window's size in character cells.
struct WindowSize {
    int rows;
    int columns;
};

// The window of the terminal that `fd` writes to, as the terminal reports
// it; none when `fd` is not a terminal or the terminal knows no size.
std::optional<WindowSize> window_size(int fd);

class TerminalOutput {
public:
    enum class Medium {
        terminal,    // escape sequences, colours, frames drawn in place
        plain_text,  // a pipe or a file: the text alone
    };

    explicit TerminalOutput(Medium medium = Medium::terminal);
    // The output for `fd`: plain text unless `fd` is a terminal, whose
    // window is measured anew at every clear().
    static TerminalOutput for_descriptor(int fd);

    // Frames begun after this show only what fits in `window` (none: they
    // are shown whole, as by default).
    void set_window(std::optional<WindowSize> window);

    // Starts a frame: what follows is drawn over the old screen from its
    // top-left corner, and the flush_to() that sends it erases whatever the
    // frame did not cover. In plain text, a form feed.
    //
    // In a window too small for the frame, nothing scrolls and nothing
    // wraps: each line is cut at the window's width, the top lines fill all
    // but the two bottom rows, and those show the frame's last full line
    // and the line it ends on (a question, a prompt or the empty line that
    // holds the cursor).
    void clear();
    // Colours go out with the next text, and only where they differ from
    // what the terminal shows. Plain text has none.
    void set_attribute(Attribute word);
    // On a terminal each newline also erases the rest of its line.
    void write(std::string_view cp437_bytes);

    // The bytes built and not yet sent.
    const std::string& pending() const { return pending_; }
    // Sends everything pending to `fd` in as few write(2) calls as it takes
    // (one, unless the terminal takes less), then empties the buffer. Call
    // it where the program waits, not at every line end: it ends a frame.
    void flush_to(int fd);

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

    // Text bound for a frame's two bottom rows, kept until the end of the
    // frame tells which lines those rows hold.
    struct HeldText {
        std::optional<Colours> colours;
        std::string cp437_bytes;
    };
    using HeldLine = std::vector<HeldText>;

    // Sends an SGR for whatever part of the wanted colours the terminal
    // does not show yet.
    void send_colours();
    void append_translated(unsigned char byte);

    bool clipping() const { return in_frame_ && window_.has_value(); }
    bool in_bottom_rows() const;
    // One byte for the screen, cut at the window's width while clipping.
    void put(unsigned char byte);
    void hold(unsigned char byte);
    void put_line(const HeldLine& line);
    void put_bottom_rows();

    Medium medium_;
    // The terminal whose window clear() measures, if any.
    std::optional<int> window_fd_;
    std::optional<WindowSize> window_;
    // Where the frame's next byte goes: its line and column from the top
    // left, counted only while clipping.
    int row_ = 0;
    int column_ = 0;
    // In the bottom rows: the last full line and the line being written.
    std::optional<HeldLine> last_full_line_;
    HeldLine current_line_;

    std::string pending_;
    // None until the first set_attribute(): the terminal's own colours.
    std::optional<Colours> wanted_;
    // What the terminal was last told; none when unknown.
    std::optional<Colours> sent_;
    // A clear() began a frame that the next flush_to() ends.
    bool in_frame_ = false;
};

// Text the player typed, as UTF-8, in the console's code page 437: each
// character the code page has becomes its byte (the Spanish letters all
// do), any other one a '?'. What the terminal echoed can then be drawn
// again as it showed.
std::string cp437_from_utf8(std::string_view utf8);

// Writes all of `bytes` to `fd`, going on after a signal interrupts it and
// waiting, without spinning, while a non-blocking `fd` takes no more. With a
// `stall_limit_ms` of 0 or more it gives up once `fd` has taken nothing for
// that long. False when not all was written. Async-signal-safe, for the
// handlers that restore the terminal.
bool write_fully(int fd, std::string_view bytes, int stall_limit_ms = -1);

// Sent when the game lets go of the terminal, by any path: the terminal's
// own colours back, the cursor visible, and any synchronized update ended,
// since a signal may cut a frame short after its start.
inline constexpr std::string_view TERMINAL_RESTORE = "\x1b[0m\x1b[?25h\x1b[?2026l";

}  // namespace fichas
