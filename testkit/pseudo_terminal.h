// The real game binary in a pseudo-terminal, driven as a player at a shell
// would drive it: the game runs as the terminal's foreground job, keys go in
// as a terminal sends them, and the screen comes back as escape sequences.
//
// The game discards typed-ahead input before every read, so a key may only
// be sent once the game is blocked waiting for it. Whether it is comes from
// /proc, not from guessed delays: the process sleeps waiting, has read
// every byte sent, and the terminal is in the mode of the wait (key mode or
// line mode).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "job_shell_protocol.h"
#include "process_info.h"
#include "screen_reader.h"
#include "terminal_modes.h"

namespace fichas::testing {

// How long any wait for the game may take before the test gives up on it:
// far beyond what the game needs, even under the sanitizers.
inline constexpr std::chrono::seconds GIVE_UP_AFTER{20};

// How the game is started in the terminal.
struct GameOptions {
    // Typed before the game starts: it waits in the terminal, a whole
    // line, when the game first reads.
    std::string typed_ahead{};
    // The game as a job of its own, which Ctrl-Z can stop; without, it
    // shares the session leader's orphaned process group, where the
    // terminal's stop signals cannot stop it.
    bool job_control = true;
    // Started with `&`: the shell keeps the terminal until fg().
    bool in_background = false;
    // The modes the terminal is in when the game starts, as a parent left
    // them; the terminal's fresh modes when not given.
    std::optional<termios> parent_modes{};
    // The terminal's open file description set non-blocking, as a parent
    // sharing it may leave it.
    bool non_blocking = false;
    // Standard descriptors closed when the game starts.
    std::vector<int> closed_descriptors{};
    // Signals ignored when the game starts, as nohup ignores SIGHUP.
    std::vector<int> ignored_signals{};
    // Standard output into a pipe that the test reads, instead of the
    // terminal.
    bool output_to_pipe = false;
    // Standard input a pipe that holds these bytes and then ends, instead
    // of the terminal, as `printf ... | fichas` gives it.
    std::optional<std::string> piped_input{};
    // Standard input a pipe that the test writes to (write_to_input) and
    // closes (close_input), instead of the terminal.
    bool input_from_test = false;
    // Every descriptor from 3 up to this one left open to the game, with
    // the limit of open descriptors above it, as a launcher that leaks
    // descriptors leaves them; none when 0.
    int leaked_descriptors_up_to = 0;
};

class GameInTerminal {
public:
    using Options = GameOptions;

    enum class Input { key, line };

    // Starts `binary` as a job of a new 80 x 25 terminal, in the foreground
    // unless the options say otherwise.
    explicit GameInTerminal(const std::string& binary, const Options& options = {});
    ~GameInTerminal();

    GameInTerminal(const GameInTerminal&) = delete;
    GameInTerminal& operator=(const GameInTerminal&) = delete;

    pid_t pid() const { return game_pid_; }
    // The modes the terminal had when the game started: the parent's.
    const termios& initial_modes() const { return initial_modes_; }
    termios modes() const;
    // Everything the game has written so far, as the terminal (or the
    // output pipe) received it.
    const std::string& output() const { return output_; }

    // Types `bytes`, which the game is to read whole.
    void send(std::string_view bytes);
    // Types `bytes` that the game may discard unread.
    void send_discardable(std::string_view bytes) { write_to_terminal(bytes); }
    void signal(int signal_number) const;
    // Sets the window size, which sends SIGWINCH to the foreground job.
    void resize(unsigned short rows, unsigned short columns) const;

    // What the shell does. Each returns once the shell has done it.

    // fg: the terminal to the game's group, then SIGCONT to the group.
    bool fg() { return command({.verb = job_shell::Command::FOREGROUND, .modes = {}}); }
    // bg: SIGCONT to the group, the terminal staying the shell's.
    bool bg() { return command({.verb = job_shell::Command::CONTINUE, .modes = {}}); }
    // The shell sets the terminal's modes (while the game is stopped or in
    // the background, as a shell's line editor does).
    bool shell_sets_modes(const termios& modes) {
        return command({.verb = job_shell::Command::SET_MODES, .modes = modes});
    }

    // Bytes typed and held by the terminal, not yet read by anyone.
    std::size_t typed_and_unread() const;
    // Closes the test's end of the output pipe: the game's next write
    // breaks it.
    void close_output_pipe();
    // Writes to the game's input pipe, as if piped into it.
    void write_to_input(std::string_view bytes) const;
    // Ends the game's piped input.
    void close_input();
    // Waits until the terminal holds nothing typed and the game sleeps
    // waiting for `input`: whatever was typed has been read or discarded.
    // The game may still hold part of a key it read last; a key sent and
    // read after this completes it.
    bool wait_until_settled(Input input);
    // Writes to the terminal's screen side directly, as another program
    // sharing the terminal would, until it takes no more: the terminal's
    // output buffer is then full.
    void fill_output_buffer() const;
    // Writes `bytes` to the terminal's screen side, as another program
    // sharing the terminal would (a background job, a message).
    void write_as_another_program(std::string_view bytes) const;

    // Waits until `condition` holds, reading the output meanwhile; false if
    // it never does.
    bool wait_until(const std::function<bool()>& condition);
    // Waits until the game sleeps waiting for `input`, having read what
    // was sent; then what it sends is what it has to say until it is given
    // more.
    bool wait_until_waiting(Input input);
    // Waits until the output from `start` on contains `text`.
    bool wait_for_output(std::string_view text, std::size_t start = 0);
    bool wait_until_stopped();
    // Waits for the game to end and gives its wait status.
    std::optional<int> wait_for_exit();

private:
    void start_shell(const std::string& binary, const Options& options);
    bool read_report(job_shell::Report& report);
    void note(const job_shell::Report& report);
    bool command(const job_shell::Command& command);
    int slave_for_queries() const;
    void write_to_terminal(std::string_view bytes);
    void read_output();
    bool is_polling_having_read_all(const std::optional<ProcessSample>& sample) const;
    bool is_waiting(Input input) const;
    // Once the game sleeps waiting: all it read so far is what it was sent.
    bool note_read_all_if(bool waiting);

    termios initial_modes_;
    int master_ = -1;
    mutable int slave_ = -1;  // opened when first asked about the terminal
    int output_pipe_ = -1;
    int input_pipe_ = -1;  // the test's end of the game's input
    int report_fd_ = -1;
    int command_fd_ = -1;
    pid_t shell_pid_ = -1;
    pid_t game_pid_ = -1;
    std::optional<int> exit_status_;
    std::string output_;
    // What /proc counts as read once the game has read all that was sent.
    std::uint64_t bytes_to_read_ = 0;
};

}  // namespace fichas::testing
