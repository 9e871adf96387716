// A job-control shell, for a test that runs the game in a pseudo-terminal:
// the session leader that the test's forkpty() made execs this at once.
// It starts the game as a job in a process group of its own, in the
// foreground unless told otherwise; when the job stops it takes the
// terminal back; it carries out the test's commands (fg, bg, setting the
// modes); and it reports the job's pid and every change of its state.
//
//   fichas_job_shell REPORT_FD COMMAND_FD [OPTION...] -- GAME
//     --output=FD        the game's standard output
//     --input=FD         the game's standard input
//     --leak-up-to=FD    every descriptor from 3 to FD left open to the game,
//                        the limit of open descriptors above it
//     --no-job-control   the game stays in the shell's process group
//     --background       started with &: the terminal stays the shell's
//     --non-blocking     the terminal's open file description made non-blocking
//     --typed-ahead      the game started once a whole line waits
//     --close=FD         closed in the game before it starts
//     --ignore=SIGNAL    ignored in the game before it starts
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "job_shell_protocol.h"

namespace {

using fichas::testing::job_shell::Command;
using fichas::testing::job_shell::Report;
using fichas::testing::job_shell::write_fully;

struct Options {
    int report_fd = -1;
    int command_fd = -1;
    int output_fd = -1;
    int input_fd = -1;
    int leak_up_to = 0;
    bool job_control = true;
    bool in_background = false;
    bool non_blocking = false;
    bool typed_ahead = false;
    std::vector<int> closed_descriptors;
    std::vector<int> ignored_signals;
    const char* game = nullptr;
};

[[noreturn]] void usage_error(std::string_view what) {
    std::fprintf(stderr, "fichas_job_shell: %.*s\n", static_cast<int>(what.size()), what.data());
    std::exit(2);
}

int number_after(std::string_view argument, std::string_view prefix) {
    return std::stoi(std::string(argument.substr(prefix.size())));
}

Options parse(int argc, char** argv) {
    if (argc < 5) {
        usage_error("usage: fichas_job_shell REPORT_FD COMMAND_FD [OPTION...] -- GAME");
    }
    Options options;
    options.report_fd = std::stoi(argv[1]);
    options.command_fd = std::stoi(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            if (i + 1 != argc - 1) {
                usage_error("one game after --");
            }
            options.game = argv[i + 1];
            return options;
        }
        if (argument.starts_with("--output=")) {
            options.output_fd = number_after(argument, "--output=");
        } else if (argument.starts_with("--input=")) {
            options.input_fd = number_after(argument, "--input=");
        } else if (argument.starts_with("--leak-up-to=")) {
            options.leak_up_to = number_after(argument, "--leak-up-to=");
        } else if (argument == "--no-job-control") {
            options.job_control = false;
        } else if (argument == "--background") {
            options.in_background = true;
        } else if (argument == "--non-blocking") {
            options.non_blocking = true;
        } else if (argument == "--typed-ahead") {
            options.typed_ahead = true;
        } else if (argument.starts_with("--close=")) {
            options.closed_descriptors.push_back(number_after(argument, "--close="));
        } else if (argument.starts_with("--ignore=")) {
            options.ignored_signals.push_back(number_after(argument, "--ignore="));
        } else {
            usage_error("unknown option " + std::string(argument));
        }
    }
    usage_error("no game after --");
}

void send_report(int fd, const Report& report) { write_fully(fd, &report, sizeof report); }

// Under the sanitizers the game keeps its own handlers for the crash
// signals, as it does in a player's build.
void let_the_game_handle_crashes() {
    const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
    const std::string own_crash_handlers =
        std::string(sanitizer_options ? sanitizer_options : "") +
        ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
    setenv("ASAN_OPTIONS", own_crash_handlers.c_str(), 1);
}

// In the game's child: /dev/null open at every descriptor from 3 to
// `highest`, none of them closed on exec, as a launcher that leaks
// descriptors leaves them.
void leak_descriptors(int highest) {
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

// In the game's child, between fork and exec: async-signal-safe calls only.
[[noreturn]] void start_game(const Options& options, const sigset_t& game_mask) {
    if (options.job_control) {
        setpgid(0, 0);
        if (!options.in_background) {
            tcsetpgrp(STDIN_FILENO, getpid());  // SIGTTOU is still blocked here
        }
    }
    sigprocmask(SIG_SETMASK, &game_mask, nullptr);
    for (const int signal_number : options.ignored_signals) {
        signal(signal_number, SIG_IGN);
    }
    if (options.output_fd >= 0) {
        dup2(options.output_fd, STDOUT_FILENO);
    }
    if (options.input_fd >= 0) {
        dup2(options.input_fd, STDIN_FILENO);
    }
    for (const int fd : options.closed_descriptors) {
        close(fd);
    }
    if (options.leak_up_to > 0) {
        leak_descriptors(options.leak_up_to);
    }
    if (options.typed_ahead) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        poll(&input, 1, -1);  // ready once a whole line is in
    }
    execl(options.game, options.game, static_cast<char*>(nullptr));
    _exit(127);
}

// Every change of the job's state since the last SIGCHLD. A job that
// stops gives the terminal back to the shell, as with job control.
void report_job_changes(pid_t game, int report_fd) {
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

void carry_out(const Command& command, pid_t game) {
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

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    // The game inherits none of the shell's own ends.
    fcntl(options.report_fd, F_SETFD, FD_CLOEXEC);
    fcntl(options.command_fd, F_SETFD, FD_CLOEXEC);
    for (const int fd : {options.output_fd, options.input_fd}) {
        if (fd >= 0) {
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    if (options.non_blocking) {
        fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    }
    let_the_game_handle_crashes();
    const rlimit no_core_files{0, 0};  // for SIGQUIT and the crashes
    setrlimit(RLIMIT_CORE, &no_core_files);

    // A shell moves the terminal between groups with SIGTTOU blocked, and
    // learns of its job through SIGCHLD.
    sigset_t shell_signals;
    sigemptyset(&shell_signals);
    sigaddset(&shell_signals, SIGTTOU);
    sigaddset(&shell_signals, SIGCHLD);
    sigset_t game_mask;
    sigprocmask(SIG_BLOCK, &shell_signals, &game_mask);
    const pid_t game = fork();
    if (game == 0) {
        start_game(options, game_mask);
    }
    if (options.job_control) {
        setpgid(game, game);
    }
    send_report(options.report_fd, {Report::STARTED, game});

    sigset_t child_only;
    sigemptyset(&child_only);
    sigaddset(&child_only, SIGCHLD);
    const int child_events = signalfd(-1, &child_only, SFD_CLOEXEC);
    for (;;) {
        pollfd fds[] = {{child_events, POLLIN, 0}, {options.command_fd, POLLIN, 0}};
        if (poll(fds, std::size(fds), -1) < 0) {
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            [[maybe_unused]] const ssize_t ignored = read(child_events, &info, sizeof info);
            report_job_changes(game, options.report_fd);
        }
        if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            Command command{};
            if (read(options.command_fd, &command, sizeof command) != sizeof command) {
                options.command_fd = -1;  // the test is gone; the job still is reported
                continue;
            }
            carry_out(command, game);
            send_report(options.report_fd, {Report::DONE, 0});
        }
    }
}
