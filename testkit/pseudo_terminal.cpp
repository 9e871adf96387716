/*
 * Runs the game under a pseudo-terminal through the job shell and watches it the way a person at
 * the terminal would. The constructor makes the pipes and execs the shell with forkpty, then reads
 * the STARTED report for the game's pid. Commands go to the shell as Command records, and Report
 * records come back over the report pipe. Everything the game writes is gathered into output_ by
 * read_output, from the output pipe when there is one and from the master otherwise. Each wait
 * polls in short steps until its condition holds or GIVE_UP_AFTER runs out, judging the game by
 * /proc samples and the terminal's modes.
 */
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace fichas::testing {
namespace {

using job_shell::Command;
using job_shell::Report;

// The job shell's command line (see job_shell.cpp).
std::vector<std::string> shell_arguments(const std::string& binary, int report_fd, int command_fd,
                                         int output_fd, int input_fd, const GameOptions& options) {
    // FICHAS_JOB_SHELL is argv[0] and is also the path execv runs. parse requires exactly one
    // argument after "--", so the binary must come last.
    std::vector<std::string> arguments{FICHAS_JOB_SHELL, std::to_string(report_fd),
                                       std::to_string(command_fd)};
    if (output_fd >= 0) {
        arguments.push_back("--output=" + std::to_string(output_fd));
    }
    if (input_fd >= 0) {
        arguments.push_back("--input=" + std::to_string(input_fd));
    }
    if (options.leaked_descriptors_up_to > 0) {
        arguments.push_back("--leak-up-to=" + std::to_string(options.leaked_descriptors_up_to));
    }
    if (!options.job_control) {
        arguments.emplace_back("--no-job-control");
    }
    if (options.in_background) {
        arguments.emplace_back("--background");
    }
    if (options.non_blocking) {
        arguments.emplace_back("--non-blocking");
    }
    // Only the flag is passed; the typed text is written to the master by the constructor, and the
    // shell's child polls its input for it before exec.
    if (!options.typed_ahead.empty()) {
        arguments.emplace_back("--typed-ahead");
    }
    for (const int fd : options.closed_descriptors) {
        arguments.push_back("--close=" + std::to_string(fd));
    }
    for (const int signal_number : options.ignored_signals) {
        arguments.push_back("--ignore=" + std::to_string(signal_number));
    }
    arguments.emplace_back("--");
    arguments.push_back(binary);
    return arguments;
}

// ORs O_NONBLOCK into the current status flags so the other flags stay set.
void make_non_blocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

GameInTerminal::GameInTerminal(const std::string& binary, const Options& options)
    : initial_modes_(options.parent_modes ? *options.parent_modes : fresh_terminal_modes()) {
    start_shell(binary, options);
    // With the master non-blocking, read_output returns once nothing is pending, and
    // write_to_terminal gets EAGAIN instead of stalling.
    make_non_blocking(master_);
    write_to_terminal(options.typed_ahead);
    Report started{};
    // The report pipe stays blocking. If the shell dies before reporting, its write end closes and
    // read_report returns false.
    if (!read_report(started) || started.kind != Report::STARTED) {
        throw std::runtime_error("the job did not start");
    }
    game_pid_ = started.value;
}

// The session leader of a new terminal, in the modes the game is to find,
// execs the job shell. Its command line is made before the fork, so that
// nothing allocates between fork and exec.
void GameInTerminal::start_shell(const std::string& binary, const Options& options) {
    int report[2];
    int commands[2];
    int output[2] = {-1, -1};
    int input[2] = {-1, -1};
    // Both kinds of input need a pipe; only piped_input is written and closed here, while
    // input_from_test keeps the write end for write_to_input.
    const bool input_from_pipe = options.piped_input || options.input_from_test;
    // Every end is made close-on-exec. The shell's child clears the flag on its own ends, so
    // nothing else reaches the exec.
    if (pipe2(report, O_CLOEXEC) != 0 || pipe2(commands, O_CLOEXEC) != 0 ||
        (options.output_to_pipe && pipe2(output, O_CLOEXEC) != 0) ||
        (input_from_pipe && pipe2(input, O_CLOEXEC) != 0)) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    if (options.piped_input) {
        // Piped whole before the game starts, then ended, as `printf ... |`.
        job_shell::write_fully(input[1], options.piped_input->data(), options.piped_input->size());
        close(input[1]);
        input[1] = -1;
    }
    // output[1] and input[0] stay -1 when unused, so shell_arguments leaves out --output and
    // --input.
    const std::vector<std::string> arguments =
        shell_arguments(binary, report[1], commands[0], output[1], input[0], options);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    // forkpty applies these modes and the 25 by 80 size to the new terminal before the shell runs.
    termios modes = initial_modes_;
    shell_pid_ = forkpty(&master_, nullptr, &modes, &size);
    if (shell_pid_ < 0) {
        throw std::system_error(errno, std::generic_category(), "forkpty");
    }
    if (shell_pid_ == 0) {
        // The shell's ends survive the exec.
        for (const int fd : {report[1], commands[0], output[1], input[0]}) {
            if (fd >= 0) {
                fcntl(fd, F_SETFD, 0);
            }
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent closes the shell's ends so that reads from report_fd_ see end of file once the
    // shell exits.
    close(report[1]);
    close(commands[0]);
    report_fd_ = report[0];
    command_fd_ = commands[1];
    if (options.output_to_pipe) {
        close(output[1]);
        output_pipe_ = output[0];
        // Made non-blocking like the master, because read_output may read from either one.
        make_non_blocking(output_pipe_);
    }
    if (input_from_pipe) {
        close(input[0]);
        input_pipe_ = input[1];
    }
}

GameInTerminal::~GameInTerminal() {
    // A game not yet seen to exit is killed, and its exit is read from the reports. After
    // reporting it, the shell leaves with _exit(0), so the waitpid below returns.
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
    waitpid(shell_pid_, &ignored, 0);
}

termios GameInTerminal::modes() const {
    termios modes{};
    tcgetattr(master_, &modes);  // a master reports its terminal's modes
    return modes;
}

void GameInTerminal::send(std::string_view bytes) {
    // bytes_to_read_ is the total the game must have read before it counts as waiting. For
    // example, after note_read_all_if sets it to 120, sending "ab\n" raises it to 123.
    bytes_to_read_ += bytes.size();
    write_to_terminal(bytes);
}

void GameInTerminal::signal(int signal_number) const { kill(game_pid_, signal_number); }

void GameInTerminal::resize(unsigned short rows, unsigned short columns) const {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    if (ioctl(master_, TIOCSWINSZ, &size) != 0) {
        throw std::system_error(errno, std::generic_category(), "resizing the terminal");
    }
}

std::size_t GameInTerminal::typed_and_unread() const {
    int count = 0;
    // FIONREAD on the slave counts input the game has not read yet. A failed ioctl reads as 0.
    return ioctl(slave_for_queries(), FIONREAD, &count) == 0 ? static_cast<std::size_t>(count) : 0;
}

void GameInTerminal::close_output_pipe() {
    // Drains the pipe first so that nothing already written is lost. Afterwards read_output and
    // wait_until use the master.
    read_output();
    close(output_pipe_);
    output_pipe_ = -1;
}

void GameInTerminal::write_to_input(std::string_view bytes) const {
    job_shell::write_fully(input_pipe_, bytes.data(), bytes.size());
}

void GameInTerminal::close_input() {
    close(input_pipe_);
    input_pipe_ = -1;
}

bool GameInTerminal::wait_until_settled(Input input) {
    // Settled means the terminal's input queue is empty and the game is waiting in the given mode.
    return note_read_all_if(
        wait_until([&] { return typed_and_unread() == 0 && is_waiting(input); }));
}

void GameInTerminal::fill_output_buffer() const {
    // Opening the slave separately lets it write dots until the output queue would block. Nothing
    // reads the master during the loop, so the queue stays full.
    const int writer = open(ptsname(master_), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) {
        throw std::system_error(errno, std::generic_category(), "opening the terminal");
    }
    const std::string filler(4096, '.');
    while (::write(writer, filler.data(), filler.size()) > 0) {
    }
    close(writer);
}

void GameInTerminal::write_as_another_program(std::string_view bytes) const {
    const int writer = open(ptsname(master_), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (writer < 0) {
        throw std::system_error(errno, std::generic_category(), "opening the terminal");
    }
    job_shell::write_fully(writer, bytes.data(), bytes.size());
    close(writer);
}

bool GameInTerminal::wait_until(const std::function<bool()>& condition) {
    const auto give_up = std::chrono::steady_clock::now() + GIVE_UP_AFTER;
    for (;;) {
        read_output();
        // The condition is checked once before the deadline, so it is evaluated even when
        // GIVE_UP_AFTER has already passed.
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        pollfd fd{output_pipe_ >= 0 ? output_pipe_ : master_, POLLIN, 0};
        // Waits at most 2 ms. This way conditions that rest on /proc are checked again even when
        // the game writes nothing.
        poll(&fd, 1, 2);
    }
}

bool GameInTerminal::wait_until_waiting(Input input) {
    return note_read_all_if(wait_until([&] { return is_waiting(input); }));
}

bool GameInTerminal::wait_for_output(std::string_view text, std::size_t start) {
    return wait_until([&] { return output_.find(text, start) != std::string::npos; });
}

bool GameInTerminal::wait_until_stopped() {
    return wait_until([&] {
        const auto sample = sample_process(game_pid_);
        return sample && sample->state == 'T';
    });
}

std::optional<int> GameInTerminal::wait_for_exit() {
    // Loops over reports until an exit or a signal status arrives. Stop reports are noted and
    // passed over.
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

bool GameInTerminal::note_read_all_if(bool waiting) {
    const auto sample = sample_process(game_pid_);
    if (waiting && sample) {
        // Once a wait succeeds, it records the game's total bytes read from /proc, so a later
        // send() adds only the new bytes.
        bytes_to_read_ = sample->bytes_read;
    }
    return waiting;
}

bool GameInTerminal::read_report(Report& report) {
    char* bytes = reinterpret_cast<char*>(&report);
    std::size_t got = 0;
    // Reads exactly one whole Report, retrying on EINTR. It returns false on end of file or an
    // error.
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

void GameInTerminal::note(const Report& report) {
    if (report.kind == Report::WAIT_STATUS &&
        (WIFEXITED(report.value) || WIFSIGNALED(report.value))) {
        exit_status_ = report.value;
    }
}

bool GameInTerminal::command(const Command& command) {
    job_shell::write_fully(command_fd_, &command, sizeof command);
    // Reports that come before DONE, such as a stop or an exit status, go through note, so an exit
    // is not lost.
    for (Report report{}; read_report(report);) {
        if (report.kind == Report::DONE) {
            return true;
        }
        note(report);
    }
    return false;
}

int GameInTerminal::slave_for_queries() const {
    if (slave_ < 0) {
        // Opened on first use and cached in slave_ until the destructor closes it.
        slave_ = open(ptsname(master_), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    return slave_;
}

void GameInTerminal::write_to_terminal(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(master_, bytes.data(), bytes.size());
        // The master refuses input while the terminal's input queue is full. Reading output
        // meanwhile lets a game blocked on writing go on and read.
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

void GameInTerminal::read_output() {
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

bool GameInTerminal::is_polling_having_read_all(const std::optional<ProcessSample>& sample) const {
    // The game must be sleeping and have read at least bytes_to_read_. An unknown syscall counts
    // as waiting; NOT_IN_A_SYSCALL (-1) is not a wait call, so it does not.
    if (!sample || sample->state != 'S' || sample->bytes_read < bytes_to_read_) {
        return false;
    }
    return !sample->blocked_in_syscall || is_wait_syscall(*sample->blocked_in_syscall);
}

// The modes are read between two samples of the game: they are those of
// its wait only if it slept through (no new voluntary switch), not if it
// left a shorter poll, such as the wait after Esc, in between.
bool GameInTerminal::is_waiting(Input input) const {
    const auto before = sample_process(game_pid_);
    if (!is_polling_having_read_all(before)) {
        return false;
    }
    const termios now = modes();
    const bool in_mode = input == Input::key ? is_key_mode(now) : is_line_mode(now);
    const auto after = sample_process(game_pid_);
    // An unchanged count of voluntary switches means the game did not wake between the two
    // samples.
    return in_mode && is_polling_having_read_all(after) &&
           after->voluntary_switches == before->voluntary_switches;
}

}  // namespace fichas::testing
