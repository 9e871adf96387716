#include "terminal_session.h"

#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "terminal_io.h"

namespace fichas {

namespace {

// Signals whose default action ends the process. Each gets the terminal back
// first, then ends the process as it would have. Ctrl-C (SIGINT), a closed
// output pipe (SIGPIPE) and the crashes are among them; the real-time
// signals, where the system has them, are added at start.
constexpr std::array ENDING_SIGNALS = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGEMT  // the BSDs and macOS
    SIGEMT,
#endif
#ifdef SIGSTKFLT  // Linux
    SIGSTKFLT,
#endif
#ifdef SIGPWR  // Linux
    SIGPWR,
#endif
#if defined(SIGPOLL) && !defined(SIGEMT)  // Linux's SIGIO; the BSDs ignore SIGIO
    SIGPOLL,
#endif
};

// How long giving the terminal back may wait for it to take the few bytes
// that reset the screen, while it takes none: a terminal whose reader has
// stopped must not keep a dying game alive.
constexpr int RESTORE_STALL_LIMIT_MS = 500;

struct UndoStep {
    void (*undo)(const UndoStep& step);
    int descriptor;             // for the steps that close one
    int signal_number;          // for the steps that put a signal's action back
    struct sigaction previous;  // that action
};

// Three standard descriptors, the modes, the pipe's two ends, the output and
// one per handled signal, with room to spare.
constexpr std::size_t MAX_UNDO_STEPS = 128;

// What the session changed, for the teardown and the signal handlers. Set
// while every signal is blocked; afterwards the handlers change only `mode`,
// the modes and `undo_count`. The game's own changes of mode hold off the
// stop and continue handlers; an ending handler never returns to the game.
struct SessionState {
    int input_fd = -1;
    int output_fd = -1;
    bool input_is_terminal = false;
    bool output_is_terminal = false;
    termios parent_modes{};
    termios line_modes{};
    termios key_modes{};
    // What the terminal reported after the game last set its modes: a
    // terminal found otherwise after a stop was changed by someone else.
    termios modes_in_force{};
    volatile std::sig_atomic_t mode = static_cast<int>(TerminalSession::Mode::parent);
    int repaint_read_fd = -1;
    int repaint_write_fd = -1;
    std::array<UndoStep, MAX_UNDO_STEPS> undo_steps{};
    volatile std::sig_atomic_t undo_count = 0;
    // Set by an ending signal's handler: the undo runs for a dying game.
    volatile std::sig_atomic_t ending_by_signal = 0;
    // The game has written to the terminal since it last gave it back.
    volatile std::sig_atomic_t drawn_since_restore = 0;
};

SessionState state;
std::atomic<bool> session_exists{false};

// The stack the ending handlers run on, so that a crash on an exhausted
// stack (a stack overflow) still gives the terminal back. Giving it back
// takes a few system calls: far less than this.
constexpr std::size_t SIGNAL_STACK_SIZE = 64 * 1024;
alignas(std::max_align_t) std::array<char, SIGNAL_STACK_SIZE> signal_stack;

// Bytes the signal handlers write to the self-pipe.
constexpr char CONTINUED = 'c';
constexpr char RESIZED = 'r';

TerminalSession::Mode current_mode() { return static_cast<TerminalSession::Mode>(state.mode); }

void register_undo(const UndoStep& step) {
    if (state.undo_count == static_cast<std::sig_atomic_t>(MAX_UNDO_STEPS)) {
        throw std::logic_error("more terminal session steps than room to undo them");
    }
    state.undo_steps[static_cast<std::size_t>(state.undo_count)] = step;
    state.undo_count = state.undo_count + 1;
}

// Async-signal-safe. Each step is taken off before it runs, so a step never
// runs twice.
void run_undo_steps() {
    while (state.undo_count > 0) {
        state.undo_count = state.undo_count - 1;
        const UndoStep& step = state.undo_steps[static_cast<std::size_t>(state.undo_count)];
        step.undo(step);
    }
}

// Holds `signals` off for the scope, so that no handler sees a half-done
// change of what it reads.
class SignalsBlocked {
public:
    explicit SignalsBlocked(const sigset_t& signals) {
        sigprocmask(SIG_BLOCK, &signals, &previous_);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t previous_{};
};

sigset_t every_signal() {
    sigset_t signals;
    sigfillset(&signals);
    return signals;
}

// The handlers that read and set the modes besides the game itself.
sigset_t stop_and_continue() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTSTP);
    sigaddset(&signals, SIGCONT);
    return signals;
}

void close_descriptor(const UndoStep& step) { close(step.descriptor); }

// A standard descriptor that is closed would be taken by the next one the
// game opens (its pipe, a saved game), and the game would read or write its
// own files as standard streams. Each one closed gets /dev/null.
void open_missing_standard_descriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number: `fd` itself, as the lower ones are open.
        const int opened = open("/dev/null", O_RDWR);
        if (opened != fd) {
            if (opened >= 0) {
                close(opened);
            }
            continue;
        }
        register_undo(
            {.undo = close_descriptor, .descriptor = fd, .signal_number = 0, .previous = {}});
    }
}

// Async-signal-safe. True also for a terminal that is not this process's
// controlling terminal, where no job control tells otherwise.
bool in_foreground(int fd) {
    const pid_t group = tcgetpgrp(fd);
    return group == -1 || group == getpgrp();
}

// A job started in the background finds the terminal in the modes of
// whoever holds it, a shell's line editor say, and must not take those for
// its own. A terminal call that changes nothing, made from the background,
// makes the terminal stop the job (SIGTTOU) until the shell brings it to
// the foreground. Where the job cannot be stopped (an orphaned process
// group, SIGTTOU ignored) the call simply returns.
void wait_until_in_foreground(int fd) {
    while (tcdrain(fd) != 0 && errno == EINTR) {
    }
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Whatever the parent left (no echo, raw input, bare line feeds): typed
// lines with echo, Enter as their end, Ctrl-C and Ctrl-Z as signals, and
// output line ends as the terminal expects them.
termios line_modes_of(termios modes) {
    modes.c_lflag |= ICANON | ECHO | ISIG;
    modes.c_iflag |= ICRNL;
    modes.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);
    modes.c_oflag |= OPOST | ONLCR;
#ifdef NOKERNINFO
    // Where Ctrl-T asks the system for a status line (the BSDs, macOS), it
    // would be printed below the question: the game keeps its screen.
    modes.c_lflag |= NOKERNINFO;
#endif
    return modes;
}

// Keys as they are pressed, unechoed. Ctrl-S and Ctrl-Q are keys too, not
// flow control that would freeze the screen; so are the driver's own
// extensions (Ctrl-V quoting the next key, and on the BSDs and macOS Ctrl-O
// discarding output and Ctrl-T printing a status line over the board).
termios key_modes_of(termios modes) {
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

// Async-signal-safe.
void adopt_parent_modes(const termios& modes) {
    state.parent_modes = modes;
    state.line_modes = line_modes_of(modes);
    state.key_modes = key_modes_of(state.line_modes);
}

const termios& modes_of(TerminalSession::Mode mode) {
    switch (mode) {
        case TerminalSession::Mode::line:
            return state.line_modes;
        case TerminalSession::Mode::key:
            return state.key_modes;
        case TerminalSession::Mode::parent:
            break;
    }
    return state.parent_modes;
}

// Async-signal-safe. In the background the terminal's modes are another
// job's: they are left alone.
void set_modes(TerminalSession::Mode mode) {
    if (!state.input_is_terminal || !in_foreground(state.input_fd)) {
        return;
    }
    tcsetattr(state.input_fd, TCSANOW, &modes_of(mode));
    tcgetattr(state.input_fd, &state.modes_in_force);
}

void restore_parent_modes(const UndoStep& /*step*/) {
    state.mode = static_cast<int>(TerminalSession::Mode::parent);
    set_modes(TerminalSession::Mode::parent);
}

// Async-signal-safe. The terminal's own colours, the cursor, the end of any
// synchronized update a signal cut short. Output that Ctrl-S stopped is let
// go first, or nothing could reach the screen: a restart alone undoes only
// a stop made by a call, so the call stops it, then restarts it. A game
// that a signal ends drops what the terminal has not taken yet, as the
// driver does on Ctrl-C: a stalled terminal would otherwise get frames after
// the restore, or the restore not at all. In the background the screen is
// another job's and is left alone, unless the game drew on it there (it
// could not be stopped).
void restore_output(const UndoStep& /*step*/) {
    if (!in_foreground(state.output_fd) && state.drawn_since_restore == 0) {
        return;
    }
    state.drawn_since_restore = 0;
    if (state.ending_by_signal != 0) {
        tcflush(state.output_fd, TCOFLUSH);
    }
    tcflow(state.output_fd, TCOOFF);
    tcflow(state.output_fd, TCOON);
    write_fully(state.output_fd, TERMINAL_RESTORE, RESTORE_STALL_LIMIT_MS);
}

// Async-signal-safe. The pipe fills only if the game goes thousands of
// signals without waiting; a request lost then is a repaint already due.
void request_repaint(char reason) {
    [[maybe_unused]] const ssize_t ignored = ::write(state.repaint_write_fd, &reason, 1);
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
// Nor is one the game cannot wait on: select(2) takes only descriptors below
// FD_SETSIZE, and pipe(2) gives the lowest free ones, so a read end at or
// above it means that every lower one is taken (a launcher that leaks them).
void open_repaint_pipe() {
    int ends[2];
    if (pipe(ends) != 0) {
        return;
    }
    if (ends[0] >= FD_SETSIZE || !make_close_on_exec_and_non_blocking(ends[0]) ||
        !make_close_on_exec_and_non_blocking(ends[1])) {
        close(ends[0]);
        close(ends[1]);
        return;
    }
    for (const int end : ends) {
        register_undo(
            {.undo = close_descriptor, .descriptor = end, .signal_number = 0, .previous = {}});
    }
    state.repaint_read_fd = ends[0];
    state.repaint_write_fd = ends[1];
}

void on_ending_signal(int signal_number) {
    state.ending_by_signal = 1;
    run_undo_steps();
    // The undo has put the signal's previous action back; blocked until this
    // handler returns, the signal then ends the process as it would have.
    raise(signal_number);
}

// Async-signal-safe. Once the game is in the foreground again: modes read
// afresh (the shell may have changed them while the game was stopped), the
// game's own set again, and a repaint. Continued in the background, the
// game waits for the SIGCONT that fg sends.
void take_terminal_back() {
    const int control_fd = state.input_is_terminal ? state.input_fd : state.output_fd;
    if (!in_foreground(control_fd)) {
        return;
    }
    if (state.input_is_terminal) {
        termios found{};
        if (tcgetattr(state.input_fd, &found) == 0 && !same_modes(found, state.modes_in_force)) {
            adopt_parent_modes(found);
        }
        set_modes(current_mode());
    }
    if (state.output_is_terminal) {
        request_repaint(CONTINUED);
    }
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

// Ctrl-Z: the shell gets the terminal as it gave it, then the game stops.
// Where the process group may not stop (an orphaned one), the game goes on
// at once, and takes the terminal back as after a continue; the SIGCONT
// handler's request for a repaint joins this one.
void on_stop_request(int /*signal_number*/) {
    const int saved_errno = errno;
    if (state.output_is_terminal) {
        restore_output({});
    }
    if (state.input_is_terminal) {
        set_modes(TerminalSession::Mode::parent);
    }
    stop_until_continued();
    take_terminal_back();
    errno = saved_errno;
}

// After any stop, SIGSTOP from elsewhere included, and any other SIGCONT.
void on_continue(int /*signal_number*/) {
    const int saved_errno = errno;
    take_terminal_back();
    errno = saved_errno;
}

void on_resize(int /*signal_number*/) {
    const int saved_errno = errno;
    request_repaint(RESIZED);
    errno = saved_errno;
}

// Not from an ending handler, which runs on this stack: the call would fail
// there, and it is not among the calls a handler may make.
void stop_using_signal_stack(const UndoStep& /*step*/) {
    if (state.ending_by_signal != 0) {
        return;
    }
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    sigaltstack(&none, nullptr);
}

// A stack the process set up itself is kept, and the handlers run on that.
void use_signal_stack() {
    stack_t previous{};
    if (sigaltstack(nullptr, &previous) != 0 || (previous.ss_flags & SS_DISABLE) == 0) {
        return;
    }
    stack_t own{};
    own.ss_sp = signal_stack.data();
    own.ss_size = signal_stack.size();
    if (sigaltstack(&own, nullptr) == 0) {
        register_undo({.undo = stop_using_signal_stack,
                       .descriptor = -1,
                       .signal_number = 0,
                       .previous = {}});
    }
}

void restore_signal_action(const UndoStep& step) {
    sigaction(step.signal_number, &step.previous, nullptr);
}

// Installs `handler` for the signal unless the signal was ignored when the
// game started: nohup and a shell's `trap '' SIG` mean it to stay ignored.
void handle_signal(int signal_number, void (*handler)(int), int flags) {
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigfillset(&action.sa_mask);  // one handler at a time
    if (sigaction(signal_number, &action, nullptr) == 0) {
        register_undo({.undo = restore_signal_action,
                       .descriptor = -1,
                       .signal_number = signal_number,
                       .previous = previous});
    }
}

void install_signal_handlers() {
    use_signal_stack();
    for (const int signal_number : ENDING_SIGNALS) {
        handle_signal(signal_number, on_ending_signal, SA_ONSTACK);
    }
#ifdef SIGRTMIN
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        handle_signal(signal_number, on_ending_signal, SA_ONSTACK);
    }
#endif
    handle_signal(SIGTSTP, on_stop_request, SA_RESTART);
    handle_signal(SIGCONT, on_continue, SA_RESTART);
    if (state.output_is_terminal) {
        handle_signal(SIGWINCH, on_resize, SA_RESTART);
    }
}

}  // namespace

TerminalSession::TerminalSession(int input_fd, int output_fd) {
    if (session_exists.exchange(true)) {
        throw std::logic_error("a terminal session already exists");
    }
    state = SessionState{};
    try {
        set_up(input_fd, output_fd);
    } catch (...) {
        {
            const SignalsBlocked blocked(every_signal());
            run_undo_steps();
        }
        session_exists = false;
        throw;
    }
}

void TerminalSession::set_up(int input_fd, int output_fd) {
    open_missing_standard_descriptors();
    state.input_fd = input_fd;
    state.output_fd = output_fd;
    state.output_is_terminal = isatty(output_fd) == 1;
    const bool input_may_be_terminal = isatty(input_fd) == 1;
    // A game that draws on a terminal is that terminal's job, whatever its
    // input is.
    if (input_may_be_terminal) {
        wait_until_in_foreground(input_fd);
    } else if (state.output_is_terminal) {
        wait_until_in_foreground(output_fd);
    }

    const SignalsBlocked blocked(every_signal());
    termios modes{};
    state.input_is_terminal = input_may_be_terminal && tcgetattr(input_fd, &modes) == 0;
    if (state.input_is_terminal) {
        adopt_parent_modes(modes);
        state.modes_in_force = modes;
        register_undo(
            {.undo = restore_parent_modes, .descriptor = -1, .signal_number = 0, .previous = {}});
    }
    open_repaint_pipe();
    install_signal_handlers();
    if (state.output_is_terminal) {
        register_undo(
            {.undo = restore_output, .descriptor = -1, .signal_number = 0, .previous = {}});
    }
}

TerminalSession::~TerminalSession() {
    {
        const SignalsBlocked blocked(every_signal());
        run_undo_steps();
    }
    session_exists = false;
}

bool TerminalSession::input_is_terminal() const { return state.input_is_terminal; }

bool TerminalSession::output_is_terminal() const { return state.output_is_terminal; }

void TerminalSession::use_mode(Mode mode) {
    if (!state.input_is_terminal || mode == current_mode()) {
        return;
    }
    const SignalsBlocked blocked(stop_and_continue());
    state.mode = static_cast<int>(mode);
    set_modes(mode);
}

TerminalSession::Mode TerminalSession::mode() const { return current_mode(); }

void TerminalSession::about_to_write() {
    if (!state.output_is_terminal) {
        return;
    }
    if (!in_foreground(state.output_fd)) {
        wait_until_in_foreground(state.output_fd);
    }
    state.drawn_since_restore = 1;
}

int TerminalSession::repaint_fd() const { return state.repaint_read_fd; }

TerminalSession::RepaintRequest TerminalSession::take_repaint_request() {
    RepaintRequest request;
    char reasons[16];
    for (ssize_t count; (count = ::read(state.repaint_read_fd, reasons, sizeof reasons)) > 0;) {
        for (const char reason : std::string_view(reasons, static_cast<std::size_t>(count))) {
            request.continued = request.continued || reason == CONTINUED;
            request.resized = request.resized || reason == RESIZED;
        }
    }
    return request;
}

}  // namespace fichas
