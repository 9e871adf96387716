// The console on a POSIX terminal: output through TerminalOutput, keys
// through KeyDecoder, typed answers in the terminal's own line mode.
//
// Standard input is read with read(2) into a buffer of this class, so that
// sync() can discard everything typed ahead: what the terminal driver holds
// and what was already read. Keys and answers come from that one buffer.
//
// The terminal is left as it was found on every way out: the destructor,
// Ctrl-C, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE restore its modes and colours
// before the process ends; Ctrl-Z restores them while the game is stopped
// and takes the terminal back, screen included, when it continues. A resized
// window gets the board drawn anew, with what shows below it.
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
#include <vector>

#include "console.h"
#include "key_decoder.h"
#include "terminal_output.h"

namespace fichas {

class TerminalConsole final : public Console {
public:
    // Takes over the terminal until destroyed; one at a time per process, as
    // the signal handlers serve one.
    TerminalConsole(int input_fd, int output_fd);
    ~TerminalConsole() override;

    void clear() override;
    void set_attribute(Attribute word) override;
    void write(std::string_view bytes) override;
    // Output is held until the game next waits for the player or lets go of
    // the terminal: nothing on the screen could change in between, and so a
    // whole frame goes out in one write(2).
    void flush() override;

    // Discards typed-ahead input when standard input is a terminal.
    void sync() override;
    // Reads in the terminal's key mode (no echo, no wait for Enter), which
    // lasts only while this call waits.
    int read_key() override;
    int read_byte() override;
    int peek_byte() override;

private:
    enum class Wait { input, timed_out, ended };

    // Text written in one attribute; nullopt before any was set.
    struct Run {
        std::optional<Attribute> attribute;
        std::string text;
    };

    class KeyMode;

    void send_output();
    Wait wait_for_input(std::optional<std::chrono::milliseconds> limit);
    Wait fill_input(std::optional<std::chrono::milliseconds> limit);
    bool has_buffered_input() const { return input_start_ < input_end_; }
    void queue(const KeyCodes& codes);
    int next_queued_code();
    void repaint();

    int input_fd_;
    int output_fd_;
    bool input_is_terminal_;
    TerminalOutput output_;

    // What the screen shows since its last clear, kept to repaint it after
    // the game was stopped and continued or the window was resized.
    bool screen_cleared_ = false;
    std::vector<Run> screen_;
    std::optional<Attribute> attribute_;

    std::array<char, 4096> input_{};
    std::size_t input_start_ = 0;
    std::size_t input_end_ = 0;
    KeyDecoder decoder_;
    std::deque<int> codes_;  // decoded and not yet returned
};

}  // namespace fichas
