#include "terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <string_view>

namespace fichas {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Signals that end the process by default and leave the terminal as the
// game set it unless caught.
constexpr std::array ENDING_SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// What the signal handlers need to give the terminal back. Set before the
// handlers are installed and not changed while they are, except in_key_mode.
struct TerminalState {
    int input_fd = -1;
    int output_fd = -1;
    bool input_is_terminal = false;
    bool output_is_terminal = false;
    termios line_mode{};  // the modes found at start
    termios key_mode{};
    volatile std::sig_atomic_t in_key_mode = 0;
    // A RepaintReason arrives here when the game continues after a stop or
    // the window is resized, so that the waiting game repaints the screen.
    int repaint_read_fd = -1;
    int repaint_write_fd = -1;
};

enum RepaintReason : char { CONTINUED = 'c', RESIZED = 'r' };

TerminalState terminal;

// The previous actions of the signals the console handles, put back when it
// lets go of the terminal.
struct SavedAction {
    int signal_number;
    struct sigaction action;
};
std::array<SavedAction, ENDING_SIGNALS.size() + 3> saved_actions;
std::size_t saved_action_count = 0;

termios key_mode_of(termios mode) {
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

// Async-signal-safe. True also for a terminal that is not this process's
// controlling terminal, where no job control tells otherwise.
bool in_foreground(int fd) {
    const pid_t group = tcgetpgrp(fd);
    return group == -1 || group == getpgrp();
}

// Async-signal-safe. In the background the terminal's modes are another
// job's, and the game's were given back when it was stopped.
void give_terminal_back() {
    if (terminal.input_is_terminal && in_foreground(terminal.input_fd)) {
        tcsetattr(terminal.input_fd, TCSANOW, &terminal.line_mode);
    }
    write_fully(terminal.output_fd, TERMINAL_RESTORE);
}

void on_ending_signal(int signal_number) {
    give_terminal_back();
    // SA_RESETHAND has put the default action back: the signal ends the
    // process as soon as this handler returns and unblocks it.
    raise(signal_number);
}

// Stops the process as SIGTSTP does by default, until SIGCONT. Called from
// the SIGTSTP handler, while SIGTSTP is blocked.
void stop_until_continued() {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    struct sigaction own_action {};
    sigaction(SIGTSTP, &default_action, &own_action);
    raise(SIGTSTP);
    sigset_t suspend_only;
    sigemptyset(&suspend_only);
    sigaddset(&suspend_only, SIGTSTP);
    sigset_t blocked;
    sigprocmask(SIG_UNBLOCK, &suspend_only, &blocked);  // stops here
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    sigaction(SIGTSTP, &own_action, nullptr);
}

// Async-signal-safe. The pipe fills only if the game goes thousands of
// signals without waiting; a request lost then is a repaint missed.
void request_repaint(RepaintReason reason) {
    [[maybe_unused]] const ssize_t ignored = ::write(terminal.repaint_write_fd, &reason, 1);
}

// Once the game is in the foreground again: key mode back if a key is being
// read, and a repaint. Continued in the background, the game waits for the
// next SIGCONT, which fg sends.
void take_terminal_back() {
    const int control_fd = terminal.input_is_terminal ? terminal.input_fd : terminal.output_fd;
    if (!in_foreground(control_fd)) {
        return;
    }
    if (terminal.input_is_terminal && terminal.in_key_mode) {
        tcsetattr(terminal.input_fd, TCSANOW, &terminal.key_mode);
    }
    if (terminal.output_is_terminal) {
        request_repaint(CONTINUED);
    }
}

// Where the process group may not stop (an orphaned one, as when the game is
// a session leader), the stop does not happen and the game goes on at once.
void on_suspend(int /*signal_number*/) {
    const int saved_errno = errno;
    give_terminal_back();
    stop_until_continued();
    take_terminal_back();
    errno = saved_errno;
}

// After any stop, SIGSTOP from elsewhere included.
void on_continue(int /*signal_number*/) {
    const int saved_errno = errno;
    take_terminal_back();
    errno = saved_errno;
}

// Installed only when standard output is a terminal.
void on_resize(int /*signal_number*/) {
    const int saved_errno = errno;
    request_repaint(RESIZED);
    errno = saved_errno;
}

// Installs `handler` for the signal unless the signal was ignored when the
// game started (as nohup and shells without job control arrange).
void handle_signal(int signal_number, void (*handler)(int), int flags) {
    struct sigaction previous {};
    sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigfillset(&action.sa_mask);  // one handler at a time
    saved_actions[saved_action_count++] = {signal_number, previous};
    sigaction(signal_number, &action, nullptr);
}

void install_signal_handlers() {
    for (const int signal_number : ENDING_SIGNALS) {
        handle_signal(signal_number, on_ending_signal, SA_RESETHAND);
    }
    handle_signal(SIGTSTP, on_suspend, SA_RESTART);
    handle_signal(SIGCONT, on_continue, SA_RESTART);
    if (terminal.output_is_terminal) {
        handle_signal(SIGWINCH, on_resize, SA_RESTART);
    }
}

void restore_signal_actions() {
    while (saved_action_count > 0) {
        const SavedAction& saved = saved_actions[--saved_action_count];
        sigaction(saved.signal_number, &saved.action, nullptr);
    }
}

// Non-blocking, so that neither the signal handlers nor the drain ever wait
// on the pipe; closed on exec, so that no program started later holds it.
bool make_close_on_exec_and_non_blocking(int fd) {
    const int descriptor_flags = fcntl(fd, F_GETFD);
    const int status_flags = fcntl(fd, F_GETFL);
    return descriptor_flags != -1 && status_flags != -1 &&
           fcntl(fd, F_SETFD, descriptor_flags | FD_CLOEXEC) != -1 &&
           fcntl(fd, F_SETFL, status_flags | O_NONBLOCK) != -1;
}

// Without the pipe the game plays on, only not repainting; a blocking pipe
// could hang a signal handler, so one that cannot be set up is not kept.
void open_repaint_pipe() {
    int ends[2];
    if (pipe(ends) != 0) {
        return;
    }
    if (!make_close_on_exec_and_non_blocking(ends[0]) ||
        !make_close_on_exec_and_non_blocking(ends[1])) {
        close(ends[0]);
        close(ends[1]);
        return;
    }
    terminal.repaint_read_fd = ends[0];
    terminal.repaint_write_fd = ends[1];
}

void close_repaint_pipe() {
    for (int* fd : {&terminal.repaint_read_fd, &terminal.repaint_write_fd}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

// Empties the repaint pipe; true when the screen is to be drawn again. After
// a stop it always is, as the shell wrote over it. After a resize only a
// screen drawn from a clear is: text written line after line, as before the
// first board, is the terminal's own to rewrap, and drawn again it would
// show twice.
bool drain_repaint_pipe(bool screen_cleared) {
    bool repaint = false;
    char reasons[16];
    for (ssize_t count; (count = ::read(terminal.repaint_read_fd, reasons, sizeof reasons)) > 0;) {
        repaint = repaint || screen_cleared ||
                  std::find(reasons, reasons + count, CONTINUED) != reasons + count;
    }
    return repaint;
}

// poll(2)'s timeout for a wait until `deadline`: whole milliseconds, rounded
// up so that the wait is never cut short; -1 waits without end.
int poll_timeout(const std::optional<steady_clock::time_point>& deadline) {
    if (!deadline) {
        return -1;
    }
    const auto left = std::chrono::ceil<milliseconds>(*deadline - steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

// The terminal's key mode for as long as a key is awaited.
class TerminalConsole::KeyMode {
public:
    explicit KeyMode(bool input_is_terminal) : active_(input_is_terminal) {
        if (active_) {
            // The flag goes first, so that a stop in between re-enters key mode.
            terminal.in_key_mode = 1;
            tcsetattr(terminal.input_fd, TCSANOW, &terminal.key_mode);
        }
    }
    ~KeyMode() {
        if (active_) {
            // The flag goes first, so that a stop in between leaves line mode.
            terminal.in_key_mode = 0;
            tcsetattr(terminal.input_fd, TCSANOW, &terminal.line_mode);
        }
    }
    KeyMode(const KeyMode&) = delete;
    KeyMode& operator=(const KeyMode&) = delete;

private:
    bool active_;
};

TerminalConsole::TerminalConsole(int input_fd, int output_fd)
    : input_fd_(input_fd), output_fd_(output_fd), input_is_terminal_(false) {
    termios modes{};
    input_is_terminal_ = isatty(input_fd) == 1 && tcgetattr(input_fd, &modes) == 0;
    terminal.input_fd = input_fd;
    terminal.output_fd = output_fd;
    terminal.input_is_terminal = input_is_terminal_;
    terminal.output_is_terminal = isatty(output_fd) == 1;
    terminal.line_mode = modes;
    terminal.key_mode = key_mode_of(modes);
    terminal.in_key_mode = 0;
    open_repaint_pipe();
    install_signal_handlers();
}

TerminalConsole::~TerminalConsole() {
    send_output();
    give_terminal_back();
    restore_signal_actions();
    close_repaint_pipe();
}

void TerminalConsole::clear() {
    output_.clear();
    screen_cleared_ = true;
    screen_.assign(1, Run{attribute_, {}});
}

void TerminalConsole::set_attribute(Attribute word) {
    output_.set_attribute(word);
    attribute_ = word;
    if (!screen_.empty() && screen_.back().text.empty()) {
        screen_.back().attribute = word;
    } else {
        screen_.push_back(Run{word, {}});
    }
}

void TerminalConsole::write(std::string_view bytes) {
    output_.write(bytes);
    if (screen_.empty()) {
        screen_.push_back(Run{attribute_, {}});
    }
    screen_.back().text.append(bytes);
}

void TerminalConsole::flush() {}

void TerminalConsole::sync() {
    // From a pipe or a file every byte is meant: none is typed ahead.
    if (!input_is_terminal_) {
        return;
    }
    tcflush(input_fd_, TCIFLUSH);
    input_start_ = input_end_ = 0;
    decoder_.reset();
    codes_.clear();
}

int TerminalConsole::read_key() {
    if (!codes_.empty()) {
        return next_queued_code();
    }
    const KeyMode key_mode(input_is_terminal_);
    while (codes_.empty()) {
        if (has_buffered_input()) {
            queue(decoder_.feed(static_cast<std::uint8_t>(input_[input_start_++])));
            continue;
        }
        const std::optional<milliseconds> limit = decoder_.time_left();
        switch (fill_input(limit)) {
            case Wait::input:
                break;
            case Wait::timed_out:
                queue(decoder_.elapse(*limit));
                break;
            case Wait::ended:
                queue(decoder_.finish());
                if (codes_.empty()) {
                    return END_OF_INPUT;
                }
                break;
        }
    }
    return next_queued_code();
}

int TerminalConsole::read_byte() {
    const int byte = peek_byte();
    if (byte != END_OF_INPUT) {
        ++input_start_;
    }
    return byte;
}

int TerminalConsole::peek_byte() {
    if (fill_input(std::nullopt) != Wait::input) {
        return END_OF_INPUT;
    }
    return static_cast<unsigned char>(input_[input_start_]);
}

void TerminalConsole::send_output() {
    if (!output_.pending().empty()) {
        output_.flush_to(output_fd_);
    }
}

// Sends what is pending, then blocks until input is ready, the limit passes
// or input has ended; repaints meanwhile after a stop or a resize.
TerminalConsole::Wait TerminalConsole::wait_for_input(std::optional<milliseconds> limit) {
    send_output();
    std::optional<steady_clock::time_point> deadline;
    if (limit) {
        deadline = steady_clock::now() + *limit;
    }
    for (;;) {
        pollfd fds[] = {{input_fd_, POLLIN, 0}, {terminal.repaint_read_fd, POLLIN, 0}};
        const int ready = poll(fds, std::size(fds), poll_timeout(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return Wait::ended;
        }
        if (ready == 0) {
            return Wait::timed_out;
        }
        if ((fds[1].revents & POLLIN) != 0 && drain_repaint_pipe(screen_cleared_)) {
            repaint();
        }
        // Hang-ups and errors count too: read(2) then tells that input ended.
        if (fds[0].revents != 0) {
            return Wait::input;
        }
    }
}

TerminalConsole::Wait TerminalConsole::fill_input(std::optional<milliseconds> limit) {
    while (!has_buffered_input()) {
        const Wait wait = wait_for_input(limit);
        if (wait != Wait::input) {
            return wait;
        }
        const ssize_t count = ::read(input_fd_, input_.data(), input_.size());
        if (count > 0) {
            input_start_ = 0;
            input_end_ = static_cast<std::size_t>(count);
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return Wait::ended;
        }
    }
    return Wait::input;
}

void TerminalConsole::queue(const KeyCodes& codes) {
    codes_.insert(codes_.end(), codes.begin(), codes.end());
}

int TerminalConsole::next_queued_code() {
    const int code = codes_.front();
    codes_.pop_front();
    return code;
}

// Draws again what the screen showed, colours included, as a stop reset
// them. An answer being typed is the terminal driver's until Enter: it is
// still read, but what was typed of it is not drawn again.
void TerminalConsole::repaint() {
    output_.forget_colours();
    if (screen_cleared_) {
        output_.clear();
    }
    for (const Run& run : screen_) {
        if (run.attribute) {
            output_.set_attribute(*run.attribute);
        }
        output_.write(run.text);
    }
    send_output();
}

std::unique_ptr<Console> open_console() {
    return std::make_unique<TerminalConsole>(STDIN_FILENO, STDOUT_FILENO);
}

std::int64_t current_time() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace fichas
