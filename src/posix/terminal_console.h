// The console on a POSIX terminal: output through TerminalOutput, keys
// through KeyDecoder, typed answers in the terminal's own line mode. The
// terminal itself, its modes and the process's signals belong to the
// TerminalSession this console holds for its lifetime.
//
// Standard input is read with read(2) into a buffer of this class, so that
// sync() can discard everything typed ahead: what the terminal driver holds
// and what was already read. Keys and answers come from that one buffer.
//
// The screen is kept once, in the output, as it was drawn, so that it can
// be drawn again when the game continues after a stop (the shell wrote over
// it), when the window is resized, and when the player presses Ctrl-L
// during play (another program wrote over it).
//
// Standard input and output may be pipes or files: bytes are read as a
// terminal would send them, terminal calls are skipped, and nothing counts
// as typed ahead.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "console.h"
#include "key_decoder.h"
#include "terminal_io.h"
#include "terminal_output.h"
#include "terminal_session.h"

namespace fichas {

// The output for `fd`: plain text unless `fd` is a terminal, whose window
// is measured anew at every clear() and which gets frames as their changes.
TerminalOutput terminal_output_for(int fd);

// Sends everything pending in `output` to `fd` in as few write(2) calls as
// it takes (one, unless the terminal takes less). False when not all of it
// could be written.
bool flush_to(TerminalOutput& output, int fd);

class TerminalConsole final : public Console {
public:
    // Takes over the terminal until destroyed; one at a time per process, as
    // there is one terminal session.
    TerminalConsole(int input_fd, int output_fd);
    ~TerminalConsole() override;

    void clear() override;
    void set_attribute(Attribute word) override;
    void write(std::string_view bytes) override;
    // Output is held until the game next waits for the player or lets go of
    // the terminal: nothing on the screen could change in between, and so a
    // whole frame goes out in one write(2).
    void flush() override;
    // Ends the last line when no terminal echoed the Enter that ended the
    // game, then sends what is held.
    bool finish_output() override;

    // Discards typed-ahead input when standard input is a terminal.
    void sync() override;
    // Reads in the terminal's key mode (no echo, no wait for Enter), which
    // lasts from the drawing of a screen until the next typed answer.
    // Ctrl-L is no key to the game: it draws the whole screen again, and
    // the read goes on.
    int read_key() override;
    // Read in the game's line mode: canonical input with echo.
    int read_byte() override;
    int peek_byte() override;

private:
    enum class Wait { input, timed_out, ended };

    void send_output();
    Wait wait_for_input(std::optional<std::chrono::milliseconds> limit);
    Wait fill_input(std::optional<std::chrono::milliseconds> limit);
    bool has_buffered_input() const { return input_start_ < input_end_; }
    void queue(const KeyCodes& codes);
    int next_queued_code();
    void record_echoed_answer();
    std::size_t cursor_column() const;
    void repaint(TerminalSession::RepaintRequest request);
    bool is_repaint_key(const KeyCodes& codes) const;
    void repaint_whole_screen();

    // First, so that it is set up before and torn down after all else.
    TerminalSession session_;
    int input_fd_;
    int output_fd_;
    TerminalOutput output_;

    // The screen has been cleared: drawn from its top-left corner.
    bool screen_cleared_ = false;

    std::array<char, 4096> input_{};
    std::size_t input_start_ = 0;
    std::size_t input_end_ = 0;
    KeyDecoder decoder_;
    std::deque<int> codes_;       // decoded and not yet returned
    bool line_open_ = false;      // the last text written ends without a line end
    bool output_failed_ = false;  // writing to a file or a pipe has failed
};

}  // namespace fichas
