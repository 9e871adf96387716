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

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fichas::testing {

// How long any wait for the game may take before the test gives up on it:
// far beyond what the game needs, even under the sanitizers.
inline constexpr std::chrono::seconds GIVE_UP_AFTER{20};

// What /proc/PID/syscall reads as when the process is not blocked in a call.
inline constexpr long NOT_IN_A_SYSCALL = -1;

// The text of terminal output with its control sequences (ESC [ ... final
// byte) taken out.
inline std::string visible(std::string_view output) {
    std::string text;
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (output[i] == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
            i += 2;
            while (i < output.size() && !(output[i] >= 0x40 && output[i] <= 0x7E)) {
                ++i;
            }
            continue;
        }
        text += output[i];
    }
    return text;
}

// Visible output with every line end as a plain "\n": the terminal sends
// "\r\n" for the game's "\n".
inline std::string visible_lines(std::string_view output) {
    std::string text = visible(output);
    std::erase(text, '\r');
    return text;
}

// What /proc tells about a running process.
struct ProcessSample {
    char state = '?';             // R running, S sleeping, T stopped, Z zombie...
    std::uint64_t cpu_ticks = 0;  // user and system time
    std::uint64_t voluntary_switches = 0;
    std::uint64_t bytes_read = 0;  // by read(2) and the like
    std::uint64_t bytes_written = 0;
    std::uint64_t write_calls = 0;
    std::optional<long> blocked_in_syscall;  // unknown where /proc does not tell
};

inline std::optional<ProcessSample> sample_process(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/";
    ProcessSample sample;
    std::ifstream stat_file(dir + "stat");
    std::string stat;
    if (!std::getline(stat_file, stat)) {
        return std::nullopt;
    }
    // The command name may hold spaces and parentheses: fields follow the last ')'.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> field;
    for (std::string word; fields >> word;) {
        field.push_back(word);
    }
    if (field.size() < 13) {
        return std::nullopt;
    }
    sample.state = field[0][0];
    sample.cpu_ticks = std::stoull(field[11]) + std::stoull(field[12]);  // utime, stime

    std::ifstream status_file(dir + "status");
    for (std::string line; std::getline(status_file, line);) {
        if (line.starts_with("voluntary_ctxt_switches:")) {
            sample.voluntary_switches = std::stoull(line.substr(line.find(':') + 1));
        }
    }
    std::ifstream io_file(dir + "io");
    for (std::string key, value; io_file >> key >> value;) {
        if (key == "rchar:") {
            sample.bytes_read = std::stoull(value);
        } else if (key == "wchar:") {
            sample.bytes_written = std::stoull(value);
        } else if (key == "syscw:") {
            sample.write_calls = std::stoull(value);
        }
    }
    // The number of the system call the process is blocked in; "running"
    // while it runs and -1 while it is blocked outside a call (a page fault),
    // neither of which is a wait for input.
    std::ifstream syscall_file(dir + "syscall");
    std::string syscall;
    if (syscall_file >> syscall) {
        const bool in_a_call = syscall.find_first_not_of("0123456789") == std::string::npos;
        sample.blocked_in_syscall = in_a_call ? std::stol(syscall) : NOT_IN_A_SYSCALL;
    }
    return sample;
}

// The calls a program waits for input in.
inline bool is_wait_syscall(long number) {
#ifdef SYS_poll
    if (number == SYS_poll) {
        return true;
    }
#endif
#ifdef SYS_select
    if (number == SYS_select) {
        return true;
    }
#endif
    return number == SYS_ppoll || number == SYS_pselect6;
}

// The modes a new pseudo-terminal starts in: canonical input with echo.
inline termios fresh_terminal_modes() {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "openpty");
    }
    termios modes{};
    tcgetattr(slave, &modes);
    close(slave);
    close(master);
    return modes;
}

// What `stty -g` compares.
inline bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

inline bool is_key_mode(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO)) == 0; }
inline bool is_line_mode(const termios& modes) {
    return (modes.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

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
    explicit GameInTerminal(const std::string& binary, const Options& options = {})
        : initial_modes_(fresh_terminal_modes()) {
        int report[2];
        int commands[2];
        int output[2] = {-1, -1};
        int input[2] = {-1, -1};
        if (pipe2(report, O_CLOEXEC) != 0 || pipe2(commands, O_CLOEXEC) != 0 ||
            (options.output_to_pipe && pipe2(output, O_CLOEXEC) != 0) ||
            (options.input_from_test && pipe2(input, O_CLOEXEC) != 0)) {
            throw std::system_error(errno, std::generic_category(), "pipe2");
        }
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        termios modes = initial_modes_;
        launcher_pid_ = forkpty(&master_, nullptr, &modes, &size);
        if (launcher_pid_ < 0) {
            throw std::system_error(errno, std::generic_category(), "forkpty");
        }
        if (launcher_pid_ == 0) {
            close(report[0]);
            close(commands[1]);
            if (options.output_to_pipe) {
                close(output[0]);
            }
            if (options.input_from_test) {
                close(input[1]);
            }
            run_shell(binary, report[1], commands[0], output[1], input[0], options);
        }
        close(report[1]);
        close(commands[0]);
        report_fd_ = report[0];
        command_fd_ = commands[1];
        if (options.output_to_pipe) {
            close(output[1]);
            output_pipe_ = output[0];
            fcntl(output_pipe_, F_SETFL, fcntl(output_pipe_, F_GETFL) | O_NONBLOCK);
        }
        if (options.input_from_test) {
            close(input[0]);
            input_pipe_ = input[1];
        }
        if (options.parent_modes) {
            initial_modes_ = *options.parent_modes;
        }
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        write_to_terminal(options.typed_ahead);
        Report started{};
        if (!read_report(started) || started.kind != Report::STARTED) {
            throw std::runtime_error("the job did not start");
        }
        game_pid_ = started.value;
    }

    ~GameInTerminal() {
        if (!exit_status_) {
            kill(game_pid_, SIGKILL);
            wait_for_exit();
        }
        close(report_fd_);
        close(command_fd_);
        close(master_);
        for (const int fd : {output_pipe_, input_pipe_, slave_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        int ignored = 0;
        waitpid(launcher_pid_, &ignored, 0);
    }

    GameInTerminal(const GameInTerminal&) = delete;
    GameInTerminal& operator=(const GameInTerminal&) = delete;

    pid_t pid() const { return game_pid_; }
    // The modes the terminal had when the game started: the parent's.
    const termios& initial_modes() const { return initial_modes_; }
    termios modes() const {
        termios modes{};
        tcgetattr(master_, &modes);  // a master reports its terminal's modes
        return modes;
    }
    // Everything the game has written so far, as the terminal (or the
    // output pipe) received it.
    const std::string& output() const { return output_; }

    // Types `bytes`, which the game is to read whole.
    void send(std::string_view bytes) {
        bytes_to_read_ += bytes.size();
        write_to_terminal(bytes);
    }
    // Types `bytes` that the game may discard unread.
    void send_discardable(std::string_view bytes) { write_to_terminal(bytes); }
    void signal(int signal_number) const { kill(game_pid_, signal_number); }
    // Sets the window size, which sends SIGWINCH to the foreground job.
    void resize(unsigned short rows, unsigned short columns) const {
        winsize size{};
        size.ws_row = rows;
        size.ws_col = columns;
        if (ioctl(master_, TIOCSWINSZ, &size) != 0) {
            throw std::system_error(errno, std::generic_category(), "resizing the terminal");
        }
    }

    // What the shell does. Each returns once the shell has done it.

    // fg: the terminal to the game's group, then SIGCONT to the group.
    bool fg() { return command({.verb = Command::FOREGROUND, .modes = {}}); }
    // bg: SIGCONT to the group, the terminal staying the shell's.
    bool bg() { return command({.verb = Command::CONTINUE, .modes = {}}); }
    // The shell sets the terminal's modes (while the game is stopped or in
    // the background, as a shell's line editor does).
    bool shell_sets_modes(const termios& modes) {
        return command({.verb = Command::SET_MODES, .modes = modes});
    }

    // Bytes typed and held by the terminal, not yet read by anyone.
    std::size_t typed_and_unread() const {
        int count = 0;
        return ioctl(slave_for_queries(), FIONREAD, &count) == 0 ? static_cast<std::size_t>(count)
                                                                 : 0;
    }
    // Writes to the game's input pipe, as if piped into it.
    void write_to_input(std::string_view bytes) const {
        write_fully(input_pipe_, bytes.data(), bytes.size());
    }
    // Ends the game's piped input.
    void close_input() {
        close(input_pipe_);
        input_pipe_ = -1;
    }
    // Closes the test's end of the output pipe: the game's next write
    // breaks it.
    void close_output_pipe() {
        read_output();
        close(output_pipe_);
        output_pipe_ = -1;
    }
    // Waits until the terminal holds nothing typed and the game sleeps
    // waiting for `input`: whatever was typed has been read or discarded.
    // The game may still hold part of a key it read last; a key sent and
    // read after this completes it.
    bool wait_until_settled(Input input) {
        const bool settled =
            wait_until([&] { return typed_and_unread() == 0 && is_waiting(input); });
        const auto sample = sample_process(game_pid_);
        if (settled && sample) {
            bytes_to_read_ = sample->bytes_read;
        }
        return settled;
    }
    // Writes to the terminal's screen side directly, as another program
    // sharing the terminal would, until it takes no more: the terminal's
    // output buffer is then full.
    void fill_output_buffer() const {
        const int writer = open(ptsname(master_), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) {
            throw std::system_error(errno, std::generic_category(), "opening the terminal");
        }
        const std::string filler(4096, '.');
        while (::write(writer, filler.data(), filler.size()) > 0) {
        }
        close(writer);
    }

    // Waits until `condition` holds, reading the output meanwhile; false if
    // it never does.
    bool wait_until(const std::function<bool()>& condition) {
        const auto give_up = std::chrono::steady_clock::now() + GIVE_UP_AFTER;
        for (;;) {
            read_output();
            if (condition()) {
                return true;
            }
            if (std::chrono::steady_clock::now() > give_up) {
                return false;
            }
            pollfd fd{output_pipe_ >= 0 ? output_pipe_ : master_, POLLIN, 0};
            poll(&fd, 1, 2);
        }
    }

    // Waits until the game sleeps waiting for `input`, having read what
    // was sent; then what it sends is what it has to say until it is given
    // more.
    bool wait_until_waiting(Input input) {
        const bool waiting = wait_until([&] { return is_waiting(input); });
        const auto sample = sample_process(game_pid_);
        if (waiting && sample) {
            bytes_to_read_ = sample->bytes_read;
        }
        return waiting;
    }

    // Waits until the output from `start` on contains `text`.
    bool wait_for_output(std::string_view text, std::size_t start = 0) {
        return wait_until([&] { return output_.find(text, start) != std::string::npos; });
    }

    bool wait_until_stopped() {
        return wait_until([&] {
            const auto sample = sample_process(game_pid_);
            return sample && sample->state == 'T';
        });
    }

    // Waits for the game to end and gives its wait status.
    std::optional<int> wait_for_exit() {
        while (!exit_status_) {
            const bool reported = wait_until([&] {
                pollfd fd{report_fd_, POLLIN, 0};
                return poll(&fd, 1, 0) == 1;
            });
            Report report{};
            if (!reported || !read_report(report)) {
                return std::nullopt;
            }
            note(report);
        }
        read_output();
        return exit_status_;
    }

private:
    // What the shell tells the test: the game's pid once it is started,
    // each change of its state that waitpid() reports, and each command
    // done.
    struct Report {
        enum Kind : int { STARTED, WAIT_STATUS, DONE };
        Kind kind;
        int value;
    };
    struct Command {
        enum Verb : int { FOREGROUND, CONTINUE, SET_MODES };
        Verb verb;
        termios modes;
    };

    // In the child that forkpty() made the session leader, which acts as
    // an interactive shell: it starts the game as a job in a process group
    // of its own, in the foreground unless started in the background; when
    // the job stops, the shell takes the terminal back; it carries out the
    // test's commands (fg, bg, setting the modes); it reports the job's
    // pid and every change of its state.
    [[noreturn]] static void run_shell(const std::string& binary, int report_fd, int command_fd,
                                       int output_fd, int input_fd, const Options& options) {
        if (options.parent_modes) {
            tcsetattr(STDIN_FILENO, TCSANOW, &*options.parent_modes);
        }
        if (options.non_blocking) {
            fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        }
        // A shell moves the terminal between groups with SIGTTOU blocked,
        // and learns of its job through SIGCHLD.
        sigset_t shell_signals;
        sigemptyset(&shell_signals);
        sigaddset(&shell_signals, SIGTTOU);
        sigaddset(&shell_signals, SIGCHLD);
        sigset_t game_mask;
        sigprocmask(SIG_BLOCK, &shell_signals, &game_mask);
        const pid_t game = fork();
        if (game == 0) {
            start_game(binary, output_fd, input_fd, options, game_mask);
        }
        if (options.job_control) {
            setpgid(game, game);
        }
        send_report(report_fd, {Report::STARTED, game});

        sigset_t child_only;
        sigemptyset(&child_only);
        sigaddset(&child_only, SIGCHLD);
        const int child_events = signalfd(-1, &child_only, SFD_CLOEXEC);
        for (;;) {
            pollfd fds[] = {{child_events, POLLIN, 0}, {command_fd, POLLIN, 0}};
            if (poll(fds, std::size(fds), -1) < 0) {
                continue;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                signalfd_siginfo info{};
                [[maybe_unused]] const ssize_t ignored = read(child_events, &info, sizeof info);
                report_job_changes(game, report_fd);
            }
            if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
                Command command{};
                if (read(command_fd, &command, sizeof command) != sizeof command) {
                    command_fd = -1;  // the test is gone; the job still is reported
                    continue;
                }
                carry_out(command, game);
                send_report(report_fd, {Report::DONE, 0});
            }
        }
    }

    // In the game's child: standard input a pipe holding `bytes`, its
    // writing end closed.
    static void pipe_into_input(std::string_view bytes) {
        int ends[2];
        if (pipe(ends) != 0 ||
            ::write(ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            _exit(126);
        }
        close(ends[1]);
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
    }

    // In the game's child: /dev/null open at every descriptor from 3 to
    // `highest`, none of them closed on exec.
    static void leak_descriptors(int highest) {
        const rlimit more_descriptors{static_cast<rlim_t>(highest) * 4,
                                      static_cast<rlim_t>(highest) * 4};
        setrlimit(RLIMIT_NOFILE, &more_descriptors);
        const int null_fd = open("/dev/null", O_RDWR);
        for (int fd = 3; fd <= highest; ++fd) {
            if (fd != null_fd) {
                dup2(null_fd, fd);
            }
        }
    }

    // In the game's child, before exec.
    [[noreturn]] static void start_game(const std::string& binary, int output_fd, int input_fd,
                                        const Options& options, const sigset_t& game_mask) {
        if (options.job_control) {
            setpgid(0, 0);
            if (!options.in_background) {
                tcsetpgrp(STDIN_FILENO, getpid());  // SIGTTOU is still blocked here
            }
        }
        sigprocmask(SIG_SETMASK, &game_mask, nullptr);
        const rlimit no_core_files{0, 0};  // for SIGQUIT and the crashes
        setrlimit(RLIMIT_CORE, &no_core_files);
        // Under the sanitizers the game keeps its own handlers for the
        // crash signals, as it does in a player's build.
        const char* sanitizer_options = getenv("ASAN_OPTIONS");
        const std::string own_crash_handlers =
            std::string(sanitizer_options ? sanitizer_options : "") +
            ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
        setenv("ASAN_OPTIONS", own_crash_handlers.c_str(), 1);
        for (const int signal_number : options.ignored_signals) {
            ::signal(signal_number, SIG_IGN);
        }
        if (output_fd >= 0) {
            dup2(output_fd, STDOUT_FILENO);
        }
        if (input_fd >= 0) {
            dup2(input_fd, STDIN_FILENO);
        }
        for (const int fd : options.closed_descriptors) {
            close(fd);
        }
        if (options.piped_input) {
            pipe_into_input(*options.piped_input);
        }
        if (options.leaked_descriptors_up_to > 0) {
            leak_descriptors(options.leaked_descriptors_up_to);
        }
        if (!options.typed_ahead.empty()) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            poll(&input, 1, -1);  // ready once a whole line is in
        }
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    // Every change of the job's state since the last SIGCHLD. A job that
    // stops gives the terminal back to the shell, as with job control.
    static void report_job_changes(pid_t game, int report_fd) {
        int status = 0;
        for (pid_t changed; (changed = waitpid(game, &status, WNOHANG | WUNTRACED)) > 0;) {
            if (WIFSTOPPED(status)) {
                tcsetpgrp(STDIN_FILENO, getpgrp());
            }
            send_report(report_fd, {Report::WAIT_STATUS, status});
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                _exit(0);
            }
        }
    }

    static void carry_out(const Command& command, pid_t game) {
        switch (command.verb) {
            case Command::FOREGROUND:
                tcsetpgrp(STDIN_FILENO, game);
                killpg(game, SIGCONT);
                break;
            case Command::CONTINUE:
                killpg(game, SIGCONT);
                break;
            case Command::SET_MODES:
                tcsetattr(STDIN_FILENO, TCSANOW, &command.modes);
                break;
        }
    }

    static void send_report(int fd, const Report& report) {
        write_fully(fd, &report, sizeof report);
    }

    static void write_fully(int fd, const void* data, std::size_t size) {
        const char* bytes = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t written = ::write(fd, bytes, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return;
            }
            bytes += written;
            size -= static_cast<std::size_t>(written);
        }
    }

    bool read_report(Report& report) {
        char* bytes = reinterpret_cast<char*>(&report);
        std::size_t got = 0;
        while (got < sizeof report) {
            const ssize_t count = ::read(report_fd_, bytes + got, sizeof report - got);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                return false;
            }
            got += static_cast<std::size_t>(count);
        }
        return true;
    }

    void note(const Report& report) {
        if (report.kind == Report::WAIT_STATUS &&
            (WIFEXITED(report.value) || WIFSIGNALED(report.value))) {
            exit_status_ = report.value;
        }
    }

    bool command(const Command& command) {
        write_fully(command_fd_, &command, sizeof command);
        for (Report report{}; read_report(report);) {
            if (report.kind == Report::DONE) {
                return true;
            }
            note(report);
        }
        return false;
    }

    int slave_for_queries() const {
        if (slave_ < 0) {
            slave_ = open(ptsname(master_), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        }
        return slave_;
    }

    void write_to_terminal(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(master_, bytes.data(), bytes.size());
            if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
                read_output();
                continue;
            }
            if (written <= 0) {
                throw std::system_error(errno, std::generic_category(), "writing to the terminal");
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    void read_output() {
        char buffer[4096];
        for (;;) {
            const ssize_t count =
                ::read(output_pipe_ >= 0 ? output_pipe_ : master_, buffer, sizeof buffer);
            if (count <= 0) {
                return;  // nothing more now, or the terminal is gone
            }
            output_.append(buffer, static_cast<std::size_t>(count));
        }
    }

    bool is_polling_having_read_all(const std::optional<ProcessSample>& sample) const {
        if (!sample || sample->state != 'S' || sample->bytes_read < bytes_to_read_) {
            return false;
        }
        return !sample->blocked_in_syscall || is_wait_syscall(*sample->blocked_in_syscall);
    }

    // The modes are read between two samples of the game: they are those of
    // its wait only if it slept through (no new voluntary switch), not if it
    // left a shorter poll, such as the wait after Esc, in between.
    bool is_waiting(Input input) const {
        const auto before = sample_process(game_pid_);
        if (!is_polling_having_read_all(before)) {
            return false;
        }
        const termios now = modes();
        const bool in_mode = input == Input::key ? is_key_mode(now) : is_line_mode(now);
        const auto after = sample_process(game_pid_);
        return in_mode && is_polling_having_read_all(after) &&
               after->voluntary_switches == before->voluntary_switches;
    }

    termios initial_modes_;
    int master_ = -1;
    mutable int slave_ = -1;  // opened when first asked about the terminal
    int output_pipe_ = -1;
    int input_pipe_ = -1;
    int report_fd_ = -1;
    int command_fd_ = -1;
    pid_t launcher_pid_ = -1;
    pid_t game_pid_ = -1;
    std::optional<int> exit_status_;
    std::string output_;
    // What /proc counts as read once the game has read all that was sent.
    std::uint64_t bytes_to_read_ = 0;
};

}  // namespace fichas::testing
