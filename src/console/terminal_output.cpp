#include "terminal_output.h"

#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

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
// The carriage return puts every line at the left edge whether or not the
// terminal turns a newline into both.
constexpr std::string_view LINE_END = "\r\n";
// A new page, in plain text: what the platform's own clear writes into a
// file.
constexpr char FORM_FEED = '\f';

// The upper half of code page 437, 0x80 to 0xFF, as the console shows it.
constexpr std::u16string_view CP437_HIGH_HALF =
    u"ÇüéâäàåçêëèïîìÄÅ"
    u"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    u"áíóúñÑªº¿⌐¬½¼¡«»"
    u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    u"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    u"αßΓπΣσµτΦΘΩδ∞φε∩"
    u"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(CP437_HIGH_HALF.size() == 128);

void append_utf8(std::string& out, char16_t code_point) {
    const auto byte = [](unsigned value) { return static_cast<char>(value); };
    if (code_point < 0x80) {
        out += byte(code_point);
    } else if (code_point < 0x800) {
        out += byte(0xC0 | (code_point >> 6));
        out += byte(0x80 | (code_point & 0x3F));
    } else {
        out += byte(0xE0 | (code_point >> 12));
        out += byte(0x80 | ((code_point >> 6) & 0x3F));
        out += byte(0x80 | (code_point & 0x3F));
    }
}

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

// The code point of the UTF-8 character at the start of `text`, and its
// length in bytes; none for a byte that starts no character. Characters of
// four bytes, beyond what code page 437 holds, come as U+FFFD.
std::optional<std::pair<char16_t, std::size_t>> first_character(std::string_view text) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const auto continues = [&](std::size_t at) {
        return at < text.size() && (byte(at) & 0xC0U) == 0x80U;
    };
    if (byte(0) < 0x80) {
        return std::pair{static_cast<char16_t>(byte(0)), std::size_t{1}};
    }
    if ((byte(0) & 0xE0U) == 0xC0U && continues(1)) {
        return std::pair{static_cast<char16_t>(((byte(0) & 0x1FU) << 6) | (byte(1) & 0x3FU)),
                         std::size_t{2}};
    }
    if ((byte(0) & 0xF0U) == 0xE0U && continues(1) && continues(2)) {
        return std::pair{static_cast<char16_t>(((byte(0) & 0x0FU) << 12) |
                                               ((byte(1) & 0x3FU) << 6) | (byte(2) & 0x3FU)),
                         std::size_t{3}};
    }
    if ((byte(0) & 0xF8U) == 0xF0U && continues(1) && continues(2) && continues(3)) {
        return std::pair{u'\uFFFD', std::size_t{4}};
    }
    return std::nullopt;
}

// Waits until `fd` takes more output, for at most `limit_ms` (-1: for
// ever). select(2), not poll(2): macOS's poll() does not take terminals.
// Async-signal-safe.
bool wait_until_writable(int fd, int limit_ms) {
    if (fd >= FD_SETSIZE) {
        return false;
    }
    for (;;) {
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(fd, &writable);
        timeval timeout{limit_ms / 1000, static_cast<suseconds_t>(limit_ms % 1000) * 1000};
        const int count =
            select(fd + 1, nullptr, &writable, nullptr, limit_ms < 0 ? nullptr : &timeout);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        return count > 0;
    }
}

}  // namespace

std::string cp437_from_utf8(std::string_view utf8) {
    std::string cp437;
    while (!utf8.empty()) {
        const auto character = first_character(utf8);
        const std::size_t length = character ? character->second : 1;
        char byte = '?';
        if (character && character->first < 0x80) {
            byte = static_cast<char>(character->first);
        } else if (const std::size_t at = character ? CP437_HIGH_HALF.find(character->first)
                                                    : std::u16string_view::npos;
                   at != std::u16string_view::npos) {
            byte = static_cast<char>(0x80 + at);
        }
        cp437 += byte;
        utf8.remove_prefix(length);
    }
    return cp437;
}

bool write_fully(int fd, std::string_view bytes, int stall_limit_ms) {
    const bool limited = stall_limit_ms >= 0;
    while (!bytes.empty()) {
        // Asked first when limited, and then one byte written: a blocking
        // write to a terminal with less room than it is given would wait
        // for the reader.
        if (limited && !wait_until_writable(fd, stall_limit_ms)) {
            return false;
        }
        const ssize_t written = ::write(fd, bytes.data(), limited ? 1 : bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!limited && !wait_until_writable(fd, -1)) {
                return false;
            }
        } else {
            return false;  // nothing on a screen that does not take text can say so
        }
    }
    return true;
}

std::optional<WindowSize> window_size(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        return std::nullopt;
    }
    return WindowSize{size.ws_row, size.ws_col};
}

TerminalOutput::TerminalOutput(Medium medium) : medium_(medium) {}

TerminalOutput TerminalOutput::for_descriptor(int fd) {
    if (isatty(fd) != 1) {
        return TerminalOutput(Medium::plain_text);
    }
    TerminalOutput output(Medium::terminal);
    output.window_fd_ = fd;
    return output;
}

void TerminalOutput::set_window(std::optional<WindowSize> window) { window_ = window; }

// The console's colours end at 0xFF. Words above it (tiles of 65536 and
// more) show as black text on bright white: readable, and a pair that no
// smaller tile gets.
TerminalOutput::Colours TerminalOutput::colours_of(Attribute word) {
    constexpr Colours BEYOND_THE_PALETTE{30, 107};
    if (word > 0xFF) {
        return BEYOND_THE_PALETTE;
    }
    return {sgr_parameter(word & 0x0FU, 30, 90), sgr_parameter((word >> 4) & 0x0FU, 40, 100)};
}

void TerminalOutput::clear() {
    if (medium_ == Medium::plain_text) {
        pending_ += FORM_FEED;
        return;
    }
    if (!in_frame_) {
        pending_ += BEGIN_SYNC;
        pending_ += HIDE_CURSOR;
        in_frame_ = true;
    }
    pending_ += CURSOR_HOME;
    if (window_fd_) {
        window_ = window_size(*window_fd_);
    }
    row_ = 0;
    column_ = 0;
    last_full_line_.reset();
    current_line_.clear();
}

// Only noted here: the colours go out with the next text, so a change that
// is undone before anything is written costs nothing.
void TerminalOutput::set_attribute(Attribute word) {
    if (medium_ == Medium::terminal) {
        wanted_ = colours_of(word);
    }
}

void TerminalOutput::write(std::string_view cp437_bytes) {
    for (const char byte : cp437_bytes) {
        if (in_bottom_rows()) {
            hold(static_cast<unsigned char>(byte));
        } else {
            put(static_cast<unsigned char>(byte));
        }
    }
}

void TerminalOutput::flush_to(int fd) {
    if (clipping()) {
        put_bottom_rows();
    }
    send_colours();
    if (in_frame_) {
        pending_ += ERASE_BELOW;
        pending_ += SHOW_CURSOR;
        pending_ += END_SYNC;
        in_frame_ = false;
    }
    write_fully(fd, pending_);
    pending_.clear();
}

void TerminalOutput::forget_colours() { sent_.reset(); }

void TerminalOutput::send_colours() {
    if (!wanted_ || wanted_ == sent_) {
        return;
    }
    const bool new_foreground = !sent_ || sent_->foreground != wanted_->foreground;
    const bool new_background = !sent_ || sent_->background != wanted_->background;
    pending_ += SGR_START;
    if (new_foreground) {
        pending_ += std::to_string(wanted_->foreground);
    }
    if (new_foreground && new_background) {
        pending_ += ';';
    }
    if (new_background) {
        pending_ += std::to_string(wanted_->background);
    }
    pending_ += SGR_END;
    sent_ = wanted_;
}

void TerminalOutput::append_translated(unsigned char byte) {
    if (byte == '\n' && medium_ == Medium::plain_text) {
        pending_ += '\n';
    } else if (byte == '\n') {
        pending_ += ERASE_TO_LINE_END;
        pending_ += LINE_END;
    } else if (byte < 0x80) {
        pending_ += static_cast<char>(byte);
    } else {
        append_utf8(pending_, CP437_HIGH_HALF[byte - 0x80]);
    }
}

// The two bottom rows wait for the end of the frame; a window of one row
// has room only for the line the frame ends on.
bool TerminalOutput::in_bottom_rows() const {
    return clipping() && row_ >= std::max(window_->rows - 2, 0);
}

void TerminalOutput::put(unsigned char byte) {
    send_colours();
    if (!clipping()) {
        append_translated(byte);
        return;
    }
    const bool line_is_full = column_ >= window_->columns;
    if (byte == '\n') {
        // A full line needs no erase, and in some terminals an erase there
        // would take the last character, where the cursor still stands.
        if (!line_is_full) {
            pending_ += ERASE_TO_LINE_END;
        }
        pending_ += LINE_END;
        ++row_;
        column_ = 0;
        return;
    }
    if (!line_is_full) {
        append_translated(byte);
    }
    ++column_;
}

void TerminalOutput::hold(unsigned char byte) {
    if (byte == '\n') {
        last_full_line_ = std::move(current_line_);
        current_line_.clear();
        ++row_;
        return;
    }
    if (current_line_.empty() || current_line_.back().colours != wanted_) {
        current_line_.push_back({wanted_, {}});
    }
    current_line_.back().cp437_bytes += static_cast<char>(byte);
}

void TerminalOutput::put_line(const HeldLine& line) {
    for (const HeldText& text : line) {
        wanted_ = text.colours;
        for (const char byte : text.cp437_bytes) {
            put(static_cast<unsigned char>(byte));
        }
    }
}

// The colours set last stay wanted after the held text has gone out in its
// own colours.
void TerminalOutput::put_bottom_rows() {
    const std::optional<Colours> set_last = wanted_;
    if (last_full_line_ && window_->rows >= 2) {
        put_line(*last_full_line_);
        put('\n');
    }
    put_line(current_line_);
    last_full_line_.reset();
    current_line_.clear();
    wanted_ = set_last;
}

}  // namespace fichas
