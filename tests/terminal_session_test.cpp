// The real game in a pseudo-terminal, started, stopped and ended as shells
// and the system do it: in the background, with descriptors closed, with a
// parent's odd modes, a non-blocking terminal, floods of keys, every signal
// that ends a process. Each time the game plays or ends as it should and
// the terminal is given back as it was.
#include "terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pseudo_terminal.h"
#include "saved_game_files.h"
#include "screen_golden.h"
#include "temporary_directory.h"
#include "terminal_game_steps.h"
#include "terminal_io.h"

// The crash handlers under test are the session's, as in the game's own runs
// under the sanitizers (pseudo_terminal.h starts it with handle_segv=0):
// AddressSanitizer keeps SIGSEGV, and a signal stack, for itself otherwise.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "handle_segv=0"; }
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __asan_default_options() { return "handle_segv=0"; }
#endif
#endif

namespace fichas {
namespace {

using testing::count;
using testing::CTRL_Z;
using testing::ENTER;
using testing::ESC;
using testing::EXIT_PROMPT;
using testing::FILE_PROMPT;
using testing::FRAME_END;
using testing::GameInTerminal;
using testing::GameOptions;
using testing::KEY_HINT;
using testing::last_screen;
using testing::LOAD_QUESTION;
using testing::ProcessSample;
using testing::quit;
using testing::QUIT_QUESTION;
using testing::read_board_screen;
using testing::same_modes;
using testing::sample_process;
using testing::start_new_game;
using testing::UP;
using testing::visible;
using testing::visible_lines;
using Input = GameInTerminal::Input;

const std::string BINARY = FICHAS_BINARY;

constexpr std::string_view BEGIN_SYNC = "\x1b[?2026h";

constexpr std::string_view CTRL_S = "\x13";

void expect_exit_status_zero(const std::optional<int>& status) {
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

void expect_ended_by(const std::optional<int>& status, int signal_number) {
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exited with " << WEXITSTATUS(*status);
    EXPECT_EQ(WTERMSIG(*status), signal_number) << strsignal(WTERMSIG(*status));
}

// The modes a shell's line editor keeps while it reads a command line.
termios line_editor_modes(termios modes) {
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

// Modes a shell may have set meanwhile: still a usable terminal, yet
// different from the ones the game found.
termios changed_shell_modes(termios modes) {
    modes.c_cc[VERASE] = 0x08;
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    return modes;
}

// ---- The session itself ----------------------------------------------------

// Standard input and output as pipes: no terminal, but every other change
// the session makes to the process.
class SessionOverPipes : public ::testing::Test {
protected:
    SessionOverPipes() { EXPECT_EQ(pipe(ends_), 0); }
    ~SessionOverPipes() override {
        close(ends_[0]);
        close(ends_[1]);
    }
    int ends_[2] = {-1, -1};
};

TEST_F(SessionOverPipes, ThereIsOneAtATime) {
    {
        const TerminalSession first(ends_[0], ends_[1]);
        EXPECT_THROW(TerminalSession(ends_[0], ends_[1]), std::logic_error);
    }
    EXPECT_NO_THROW(TerminalSession(ends_[0], ends_[1]));
}

// Every signal's action is as it was once the session is gone.
TEST_F(SessionOverPipes, PutsBackEverySignalActionItChanged) {
    const auto actions = [] {
        std::vector<std::pair<void (*)(int), int>> all;
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            struct sigaction action {};
            sigaction(signal_number, nullptr, &action);
            // The flags a program sets; the C library adds one of its own
            // to every action it sets.
            constexpr int PROGRAM_FLAGS =
                SA_SIGINFO | SA_RESTART | SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
            all.emplace_back(action.sa_handler, action.sa_flags & PROGRAM_FLAGS);
        }
        return all;
    };
    const auto before = actions();
    {
        const TerminalSession session(ends_[0], ends_[1]);
        EXPECT_NE(actions(), before);
    }
    EXPECT_EQ(actions(), before);
}

stack_t current_signal_stack() {
    stack_t stack{};
    EXPECT_EQ(sigaltstack(nullptr, &stack), 0);
    return stack;
}

void use_signal_stack(stack_t stack) { EXPECT_EQ(sigaltstack(&stack, nullptr), 0); }

bool signal_stack_in_use() { return (current_signal_stack().ss_flags & SS_DISABLE) == 0; }

// The signal stack of the test's process (a sanitizer's runtime may have
// one) is put back at the end of each test, whatever the test set.
class SessionSignalStack : public SessionOverPipes {
protected:
    ~SessionSignalStack() override { use_signal_stack(before_); }

private:
    stack_t before_ = current_signal_stack();
};

// The crash handlers run on a stack of the session's own, which is not
// left in use once the session, and that stack with it, is gone.
TEST_F(SessionSignalStack, GivesUpItsOwn) {
    use_signal_stack({.ss_sp = nullptr, .ss_flags = SS_DISABLE, .ss_size = 0});
    {
        const TerminalSession session(ends_[0], ends_[1]);
        EXPECT_TRUE(signal_stack_in_use());
    }
    EXPECT_FALSE(signal_stack_in_use()) << "the session's stack is left in use";
}

// A signal stack that the program set up itself is the one the handlers
// use, and it stays in use after the session.
TEST_F(SessionSignalStack, KeepsTheProgramsOwn) {
    std::vector<char> own(SIGSTKSZ * 4);
    use_signal_stack({.ss_sp = own.data(), .ss_flags = 0, .ss_size = own.size()});
    {
        const TerminalSession session(ends_[0], ends_[1]);
        EXPECT_EQ(current_signal_stack().ss_sp, own.data());
    }
    EXPECT_TRUE(signal_stack_in_use());
    EXPECT_EQ(current_signal_stack().ss_sp, own.data());
}

// In a child of its own, which may close its standard descriptors: each
// one closed is /dev/null while the session lasts, so that the session's
// own descriptors come after them, and closed again after it.
TEST(SessionStandardDescriptors, ClosedOnesAreDevNullForTheSessionsLifetime) {
    const pid_t child = fork();
    if (child == 0) {
        struct stat null {};
        stat("/dev/null", &null);
        close(STDIN_FILENO);
        close(STDERR_FILENO);
        int failures = 0;
        {
            const TerminalSession session(STDIN_FILENO, STDOUT_FILENO);
            for (const int fd : {STDIN_FILENO, STDERR_FILENO}) {
                struct stat opened {};
                failures += fstat(fd, &opened) != 0 || opened.st_rdev != null.st_rdev;
            }
            failures += session.repaint_fd() <= STDERR_FILENO;
        }
        for (const int fd : {STDIN_FILENO, STDERR_FILENO}) {
            failures += fcntl(fd, F_GETFD) != -1;
        }
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Recursion without end, each call holding a frame the compiler must keep;
// `never` is never reached, so the stack runs out first.
int exhaust_stack(int depth, int never) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth == never) {
        return 0;
    }
    return exhaust_stack(depth + 1, never) + frame[0];
}

// A crash on an exhausted stack still gives the terminal back: the handler
// runs on a stack of its own.
TEST(SessionOnATerminal, AStackOverflowStillGivesTheTerminalBack) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(master);
        const TerminalSession session(slave, slave);
        _exit(exhaust_stack(0, std::numeric_limits<int>::max()));
    }
    close(slave);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string output;
    char buffer[256];
    fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t count; (count = read(master, buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(count));
    }
    close(master);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(output, TERMINAL_RESTORE);
}

// ---- Standard descriptors --------------------------------------------------

TEST(ClosedDescriptors, ClosedInputEndsTheGameAsEndOfInput) {
    GameInTerminal game(BINARY, {.closed_descriptors = {STDIN_FILENO}});
    expect_exit_status_zero(game.wait_for_exit());
    EXPECT_TRUE(visible(game.output()).starts_with(LOAD_QUESTION));
    // No one echoed an Enter: the game ends the line itself.
    EXPECT_TRUE(visible_lines(game.output()).ends_with(std::string(EXIT_PROMPT) + "\n"))
        << visible(game.output());
}

TEST(ClosedDescriptors, ClosedInputAndOutputEndTheGameSilently) {
    GameInTerminal game(BINARY, {.closed_descriptors = {STDIN_FILENO, STDOUT_FILENO}});
    expect_exit_status_zero(game.wait_for_exit());
    EXPECT_EQ(game.output(), "");
}

// Keys still come from the terminal; the screen goes nowhere.
TEST(ClosedDescriptors, ClosedOutputStillPlays) {
    GameInTerminal game(BINARY, {.closed_descriptors = {STDOUT_FILENO}});
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.send("n\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    game.send(ESC);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.send("s\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.send(ENTER);
    expect_exit_status_zero(game.wait_for_exit());
    EXPECT_EQ(visible_lines(game.output()), "n\ns\n\n") << "only the terminal's echo";
    EXPECT_TRUE(same_modes(game.modes(), game.initial_modes()));
}

TEST(ClosedDescriptors, ClosedErrorOutputStillPlays) {
    GameInTerminal game(BINARY, {.closed_descriptors = {STDERR_FILENO}});
    start_new_game(game);
    quit(game);
}

// ---- Every signal that ends a process --------------------------------------

struct EndingSignalCase {
    const char* name;
    int signal_number;
    Input waiting_for;  // where the game is when the signal comes
};

void PrintTo(const EndingSignalCase& param, std::ostream* out) { *out << param.name; }

class EndingSignal : public ::testing::TestWithParam<EndingSignalCase> {};

// The modes, colours, cursor and synchronized output are given back, then
// the game dies by that same signal.
TEST_P(EndingSignal, GivesTheTerminalBackThenEndsTheGame) {
    GameInTerminal game(BINARY);
    start_new_game(game);
    if (GetParam().waiting_for == Input::line) {
        game.send(ESC);
        ASSERT_TRUE(game.wait_until_waiting(Input::line));
    }
    ASSERT_FALSE(same_modes(game.modes(), game.initial_modes()) &&
                 GetParam().waiting_for == Input::key);
    game.signal(GetParam().signal_number);
    expect_ended_by(game.wait_for_exit(), GetParam().signal_number);
    EXPECT_TRUE(same_modes(game.modes(), game.initial_modes()));
    EXPECT_TRUE(game.output().ends_with(TERMINAL_RESTORE)) << visible(game.output());
}

std::vector<EndingSignalCase> ending_signal_cases() {
    std::vector<EndingSignalCase> cases = {
        {"Sighup", SIGHUP, Input::key},
        {"Sigint", SIGINT, Input::key},
        {"Sigquit", SIGQUIT, Input::key},
        {"Sigill", SIGILL, Input::key},
        {"Sigtrap", SIGTRAP, Input::key},
        {"Sigabrt", SIGABRT, Input::key},
        {"Sigbus", SIGBUS, Input::key},
        {"Sigfpe", SIGFPE, Input::key},
        {"Sigusr1", SIGUSR1, Input::key},
        {"Sigsegv", SIGSEGV, Input::key},
        {"Sigusr2", SIGUSR2, Input::key},
        {"Sigpipe", SIGPIPE, Input::key},
        {"Sigalrm", SIGALRM, Input::key},
        {"Sigterm", SIGTERM, Input::key},
        {"Sigxcpu", SIGXCPU, Input::key},
        {"Sigxfsz", SIGXFSZ, Input::key},
        {"Sigvtalrm", SIGVTALRM, Input::key},
        {"Sigprof", SIGPROF, Input::key},
        {"Sigsys", SIGSYS, Input::key},
        {"Sigstkflt", SIGSTKFLT, Input::key},
        {"Sigpwr", SIGPWR, Input::key},
        {"Sigpoll", SIGPOLL, Input::key},
        {"Sigrtmin", SIGRTMIN, Input::key},
        {"Sigrtmax", SIGRTMAX, Input::key},
        {"SigtermAtAQuestion", SIGTERM, Input::line},
        {"SigsegvAtAQuestion", SIGSEGV, Input::line},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(ending_signal_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// As nohup leaves SIGHUP: the game does not take it over.
TEST(IgnoredSignal, StaysIgnored) {
    GameInTerminal game(BINARY, {.ignored_signals = {SIGHUP, SIGUSR1}});
    start_new_game(game);
    const std::size_t mark = game.output().size();
    game.signal(SIGHUP);
    game.signal(SIGUSR1);
    game.send(UP);
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_for_output(FRAME_END, mark));
    quit(game);
}

// A closed output pipe ends the game by SIGPIPE, with the terminal's modes
// given back (its keys still came from the terminal).
TEST(BrokenOutputPipe, EndsTheGameWithTheModesGivenBack) {
    GameInTerminal game(BINARY, {.output_to_pipe = true});
    start_new_game(game);
    ASSERT_TRUE(testing::is_key_mode(game.modes()));
    game.close_output_pipe();
    game.send_discardable(UP);
    expect_ended_by(game.wait_for_exit(), SIGPIPE);
    EXPECT_TRUE(same_modes(game.modes(), game.initial_modes()));
}

// ---- Job control -------------------------------------------------------------

// `fichas &`: the game waits for the foreground before it touches the
// terminal; after fg it asks once, the answer echoes, and at the end the
// terminal is as the shell had it for the job.
TEST(JobControl, StartedInTheBackgroundThenBroughtToTheForeground) {
    const termios shell_modes = testing::fresh_terminal_modes();
    GameInTerminal game(BINARY,
                        {.in_background = true, .parent_modes = line_editor_modes(shell_modes)});
    ASSERT_TRUE(game.wait_until_stopped());
    EXPECT_EQ(game.output(), "");

    ASSERT_TRUE(game.shell_sets_modes(shell_modes));
    ASSERT_TRUE(game.fg());
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    ASSERT_TRUE(game.wait_for_output(LOAD_QUESTION));
    game.send("n\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_for_output(KEY_HINT));
    EXPECT_EQ(count(visible(game.output()), LOAD_QUESTION), 1u);
    EXPECT_TRUE(visible_lines(game.output()).starts_with(std::string(LOAD_QUESTION) + "n\n"));
    quit(game);
    EXPECT_TRUE(same_modes(game.modes(), shell_modes));
}

// Ctrl-Z, the shell changes the modes while the game is stopped, fg: the
// game plays on in its own modes and gives back the shell's new ones.
// Drawing on a terminal makes the game that terminal's job, whatever its
// input: started with `&`, it writes nothing until fg, then plays to its
// end and gives the colours and the cursor back.
class BackgroundJobWithoutTerminalInput : public ::testing::TestWithParam<const char*> {};

TEST_P(BackgroundJobWithoutTerminalInput, WaitsStoppedForTheForeground) {
    GameInTerminal game(BINARY, {.in_background = true, .piped_input = GetParam()});
    ASSERT_TRUE(game.wait_until_stopped());
    EXPECT_EQ(game.output(), "");
    ASSERT_TRUE(game.fg());
    expect_exit_status_zero(game.wait_for_exit());
    EXPECT_TRUE(visible(game.output()).starts_with(LOAD_QUESTION)) << visible(game.output());
    EXPECT_TRUE(game.output().ends_with(TERMINAL_RESTORE)) << visible(game.output());
}

// Where the game cannot be stopped (SIGTTOU ignored), it plays on in the
// background; having drawn there, it still gives the colours back.
TEST(BackgroundJob, ThatCannotBeStoppedGivesTheColoursBackAsItEnds) {
    GameInTerminal game(
        BINARY, {.in_background = true, .ignored_signals = {SIGTTOU}, .piped_input = "n\n"});
    expect_exit_status_zero(game.wait_for_exit());
    EXPECT_TRUE(visible(game.output()).starts_with(LOAD_QUESTION)) << visible(game.output());
    EXPECT_TRUE(game.output().ends_with(TERMINAL_RESTORE)) << visible(game.output());
}

// Ctrl-Z, then bg, with piped input: the game goes on reading in the
// background, and when it has something to draw it waits stopped for fg.
TEST(BackgroundJob, ContinuedInTheBackgroundWithPipedInputWaitsToDraw) {
    GameInTerminal game(BINARY, {.input_from_test = true});
    const auto sleeping = [&] {
        const auto sample = sample_process(game.pid());
        return sample && sample->state == 'S';
    };
    ASSERT_TRUE(game.wait_for_output(LOAD_QUESTION));
    ASSERT_TRUE(game.wait_until(sleeping));
    game.send_discardable(CTRL_Z);
    ASSERT_TRUE(game.wait_until_stopped());
    ASSERT_TRUE(game.bg());
    ASSERT_TRUE(game.wait_until(sleeping));

    const std::size_t mark = game.output().size();
    game.write_to_input("n\n");
    ASSERT_TRUE(game.wait_until_stopped());
    EXPECT_EQ(game.output().substr(mark), "");
    ASSERT_TRUE(game.fg());
    ASSERT_TRUE(game.wait_for_output(KEY_HINT, mark));
    game.close_input();
    expect_exit_status_zero(game.wait_for_exit());
    EXPECT_TRUE(game.output().ends_with(TERMINAL_RESTORE)) << visible(game.output());
}

INSTANTIATE_TEST_SUITE_P(Inputs, BackgroundJobWithoutTerminalInput,
                         ::testing::Values("n\n", "", "s\nno-existe.txt\n\x1bn\n"));

TEST(JobControl, ModesChangedWhileStoppedAreTheOnesGivenBack) {
    GameInTerminal game(BINARY);
    start_new_game(game);
    game.send_discardable(CTRL_Z);
    ASSERT_TRUE(game.wait_until_stopped());
    EXPECT_TRUE(same_modes(game.modes(), game.initial_modes()));
    const termios shell_modes = changed_shell_modes(game.initial_modes());
    ASSERT_TRUE(game.shell_sets_modes(shell_modes));

    const std::size_t mark = game.output().size();
    ASSERT_TRUE(game.fg());
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_for_output(KEY_HINT, mark));
    EXPECT_EQ(count(game.output().substr(mark), KEY_HINT), 1u);
    EXPECT_EQ(game.modes().c_cc[VERASE], 0x08) << "key mode made from the shell's new modes";
    quit(game);
    EXPECT_TRUE(same_modes(game.modes(), shell_modes));
}

// bg: the game goes on in the background without touching the terminal,
// which stays the shell's, until fg.
TEST(JobControl, ContinuedInTheBackgroundWaitsForTheForeground) {
    GameInTerminal game(BINARY);
    start_new_game(game);
    game.send_discardable(CTRL_Z);
    ASSERT_TRUE(game.wait_until_stopped());
    const std::size_t mark = game.output().size();

    ASSERT_TRUE(game.bg());
    ASSERT_TRUE(game.wait_until([&] {
        const auto sample = sample_process(game.pid());
        return sample && sample->state == 'S';
    }));
    EXPECT_TRUE(same_modes(game.modes(), game.initial_modes()));

    ASSERT_TRUE(game.fg());
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_for_output(KEY_HINT, mark));
    EXPECT_EQ(count(game.output().substr(mark), KEY_HINT), 1u);
    quit(game);
}

// kill %1 on a stopped job: SIGTERM, then SIGCONT for it to act on it.
TEST(JobControl, SigtermWhileStoppedEndsTheGameWithTheShellsModes) {
    GameInTerminal game(BINARY);
    start_new_game(game);
    game.send_discardable(CTRL_Z);
    ASSERT_TRUE(game.wait_until_stopped());
    const std::size_t mark = game.output().size();
    game.signal(SIGTERM);
    ASSERT_TRUE(game.bg());
    expect_ended_by(game.wait_for_exit(), SIGTERM);
    EXPECT_TRUE(same_modes(game.modes(), game.initial_modes()));
    EXPECT_EQ(game.output().substr(mark), "") << "the screen is the shell's";
}

// However often the game is continued, the screen shows the question once.
TEST(JobControl, EachContinueAtTheStartQuestionShowsItOnce) {
    GameInTerminal game(BINARY);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    ASSERT_TRUE(game.wait_for_output(LOAD_QUESTION));
    for (int time = 0; time < 3; ++time) {
        const std::size_t mark = game.output().size();
        game.signal(SIGCONT);
        ASSERT_TRUE(game.wait_for_output(LOAD_QUESTION, mark));
        ASSERT_TRUE(game.wait_until_waiting(Input::line));
        EXPECT_EQ(last_screen(game.output()), std::vector<std::string>{std::string(LOAD_QUESTION)});
    }
    game.send("n\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_for_output(KEY_HINT));
    quit(game);
}

// Ctrl-Z at the file name's prompt, then fg: the size the output had before
// the repaint, once the game waits for the name again; none if it stops or
// comes back otherwise.
std::optional<std::size_t> stop_and_continue_at_file_prompt(GameInTerminal& game) {
    game.send_discardable(CTRL_Z);
    if (!game.wait_until_stopped()) {
        return std::nullopt;
    }
    const std::size_t mark = game.output().size();
    if (!game.fg() || !game.wait_for_output(FILE_PROMPT, mark) ||
        !game.wait_until_waiting(Input::line)) {
        return std::nullopt;
    }
    return mark;
}

// Ctrl-Z while typing the file name: fg shows the start question with the
// answer given to it, then the name's prompt on its own line. The name
// half typed was the terminal driver's, and Ctrl-Z discarded it.
TEST(JobControl, CtrlZAtTheFileNameShowsBothQuestionsAndTheAnswer) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.write_file(
        "partida.txt", testing::saved_game_file("_ _ _ _ / _ 8 _ _ / _ _ _ _ / _ _ _ _", 0));
    GameInTerminal game(BINARY);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.send("s\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    ASSERT_TRUE(game.wait_for_output(FILE_PROMPT));
    game.send_discardable("parti");
    const std::optional<std::size_t> mark = stop_and_continue_at_file_prompt(game);
    ASSERT_TRUE(mark);
    EXPECT_EQ(
        last_screen(game.output()),
        (std::vector<std::string>{std::string(LOAD_QUESTION) + "s", std::string(FILE_PROMPT)}));

    game.send(path + "\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_for_output(KEY_HINT, *mark));
    quit(game);
}

// An answer is drawn again as the terminal showed it: an overlong form of
// Esc (C0 9B, as a paste may bring) as stand-ins, Esc typed after Ctrl-V as
// its echo ^[, a tab as the blanks to the next tab stop. No code in it
// reaches the terminal again.
TEST(JobControl, ARepaintShowsTheTypedAnswerAndReplaysNoCode) {
    GameInTerminal game(BINARY);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.send("s\xC0\x9B[41mX");
    game.send_discardable("\x16");  // Ctrl-V, which the terminal keeps
    game.send("\x1b[42mY\tZ\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    ASSERT_TRUE(game.wait_for_output(FILE_PROMPT));
    const std::optional<std::size_t> mark = stop_and_continue_at_file_prompt(game);
    ASSERT_TRUE(mark);
    const std::string repaint = game.output().substr(*mark);
    EXPECT_EQ(repaint.find("\x1b[41m"), std::string::npos) << visible(repaint);
    EXPECT_EQ(repaint.find("\x1b[42m"), std::string::npos) << visible(repaint);
    // The question is 34 columns wide: the answer's tab ends at column 56.
    EXPECT_EQ(last_screen(game.output()),
              (std::vector<std::string>{std::string(LOAD_QUESTION) + "s??[41mX^[[42mY       Z",
                                        std::string(FILE_PROMPT)}));
    game.send("no-existe.txt\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    quit(game);
}

// ---- The game's own modes ----------------------------------------------------

struct ParentModesCase {
    const char* name;
    termios (*modes)(termios fresh);
};

void PrintTo(const ParentModesCase& param, std::ostream* out) { *out << param.name; }

class ParentModes : public ::testing::TestWithParam<ParentModesCase> {};

// Whatever the parent left, a question waits for Enter and echoes the
// answer on its line; keys are not echoed; the parent's modes come back.
TEST_P(ParentModes, QuestionsStillTakeALineAndTheModesComeBack) {
    const termios parent = GetParam().modes(testing::fresh_terminal_modes());
    GameInTerminal game(BINARY, {.parent_modes = parent});
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.send_discardable("n");
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    EXPECT_EQ(count(game.output(), KEY_HINT), 0u) << "answered without Enter";
    game.send("\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_for_output(KEY_HINT));
    EXPECT_TRUE(visible(game.output()).starts_with(std::string(LOAD_QUESTION) + "n\r\n"))
        << visible(game.output());

    game.send(ESC);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.send("s\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    ASSERT_TRUE(game.wait_for_output(EXIT_PROMPT));
    game.send_discardable("x");
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.send(ENTER);
    expect_exit_status_zero(game.wait_for_exit());
    EXPECT_TRUE(same_modes(game.modes(), parent));
}

INSTANTIATE_TEST_SUITE_P(Modes, ParentModes,
                         ::testing::Values(ParentModesCase{"NonCanonicalMin5",
                                                           [](termios modes) {
                                                               modes.c_lflag &=
                                                                   ~static_cast<tcflag_t>(ICANON);
                                                               modes.c_cc[VMIN] = 5;
                                                               return modes;
                                                           }},
                                           ParentModesCase{"Raw",
                                                           [](termios modes) {
                                                               cfmakeraw(&modes);
                                                               return modes;
                                                           }},
                                           ParentModesCase{"NoOutputCarriageReturn",
                                                           [](termios modes) {
                                                               modes.c_oflag &=
                                                                   ~static_cast<tcflag_t>(ONLCR);
                                                               return modes;
                                                           }},
                                           ParentModesCase{"NoEcho",
                                                           [](termios modes) {
                                                               modes.c_lflag &=
                                                                   ~static_cast<tcflag_t>(ECHO);
                                                               return modes;
                                                           }}),
                         [](const auto& info) { return std::string(info.param.name); });

// During play nothing typed is echoed, not even between two key reads.
TEST(KeyMode, AFloodDuringPlayIsNeverEchoed) {
    GameInTerminal game(BINARY);
    start_new_game(game);
    const std::size_t mark = game.output().size();
    std::string flood(300 * 1024, 'x');
    for (int arrow = 0; arrow < 2000; ++arrow) {
        flood += "\x1b[1;5A";  // Ctrl-Up: a key the game ignores
    }
    game.send_discardable(flood);
    ASSERT_TRUE(game.wait_until_settled(Input::key));
    EXPECT_EQ(game.output().substr(mark), "") << "echoed: " << visible(game.output().substr(mark));
    game.send("x");
    ASSERT_TRUE(game.wait_until_waiting(Input::key));

    std::string arrows;
    for (int arrow = 0; arrow < 1000; ++arrow) {
        arrows += UP;
    }
    game.send_discardable(arrows);
    ASSERT_TRUE(game.wait_until_settled(Input::key));
    game.send("x");
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    EXPECT_EQ(visible(game.output().substr(mark)).find("^["), std::string::npos);
    quit(game);
}

// Ctrl-S in play is a key like any other: the screen is not frozen.
TEST(KeyMode, CtrlSAndCtrlQAreNoFlowControl) {
    GameInTerminal game(BINARY);
    start_new_game(game);
    EXPECT_EQ(game.modes().c_iflag & IXON, 0u);
    EXPECT_EQ(game.modes().c_lflag & IEXTEN, 0u);
    game.send(CTRL_S);
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    const std::size_t mark = game.output().size();
    game.send(UP);
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_for_output(FRAME_END, mark));
    quit(game);
}

// At a question flow control is the terminal's: Ctrl-S stops the output,
// and SIGTERM still ends the game with the terminal given back.
TEST(KeyMode, SigtermAfterCtrlSAtAQuestionEndsTheGame) {
    GameInTerminal game(BINARY);
    start_new_game(game);
    game.send(ESC);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.send_discardable(CTRL_S);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.signal(SIGTERM);
    expect_ended_by(game.wait_for_exit(), SIGTERM);
    EXPECT_TRUE(same_modes(game.modes(), game.initial_modes()));
    EXPECT_TRUE(game.output().ends_with(TERMINAL_RESTORE));
}

// ---- Output that waits ---------------------------------------------------------

// A non-blocking terminal that is full: the frame, the question and the
// closing bytes wait for the reader and arrive whole.
TEST(NonBlockingTerminal, NothingIsLostWhenTheReaderIsSlow) {
    GameInTerminal game(BINARY, {.non_blocking = true});
    start_new_game(game);

    std::size_t mark = game.output().size();
    game.fill_output_buffer();
    game.send(UP);
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_for_output(FRAME_END, mark));
    // The frame, without the filler before it, on the screen it changes.
    const std::size_t frame_start = game.output().find(BEGIN_SYNC, mark);
    ASSERT_NE(frame_start, std::string::npos);
    const std::vector<std::string> frame =
        last_screen(game.output().substr(0, mark) + game.output().substr(frame_start));
    ASSERT_EQ(frame.size(), 22u) << "21 lines and the cursor's";
    EXPECT_EQ(frame[20], KEY_HINT);
    EXPECT_TRUE(read_board_screen(frame));

    mark = game.output().size();
    game.fill_output_buffer();
    game.send(ESC);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    ASSERT_TRUE(game.wait_until([&] { return visible(game.output()).ends_with(QUIT_QUESTION); }));

    game.fill_output_buffer();
    game.signal(SIGTERM);
    expect_ended_by(game.wait_for_exit(), SIGTERM);
    EXPECT_TRUE(game.output().ends_with(TERMINAL_RESTORE));
}

// Polls /proc, without reading the terminal, until `condition` holds for
// the game's sample (nullopt once the game is reaped); false if it never does.
bool wait_without_reading(
    pid_t pid, const std::function<bool(const std::optional<ProcessSample>&)>& condition) {
    const auto give_up = std::chrono::steady_clock::now() + testing::GIVE_UP_AFTER;
    while (!condition(sample_process(pid))) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        poll(nullptr, 0, 2);
    }
    return true;
}

// A terminal that has stopped reading holds frames the game wrote; ended by
// a signal meanwhile, the game discards them, so that when the terminal
// reads again the last it gets gives it back its colours and cursor.
TEST(StalledTerminal, SigtermLeavesTheRestoreSequenceLast) {
    GameInTerminal game(BINARY);
    start_new_game(game);
    // The terminal moves what it holds along on its own time, and may find
    // room for a frame after all: keys keep coming until the game waits to
    // write one.
    bool writing = false;
    for (int key = 0; key < 100 && !writing; ++key) {
        game.fill_output_buffer();
        const auto before = sample_process(game.pid());
        ASSERT_TRUE(before);
        game.send_discardable(UP);
        ASSERT_TRUE(wait_without_reading(game.pid(), [&](const auto& sample) {
            if (!sample || sample->state != 'S') {
                return false;
            }
            writing = sample->blocked_in_syscall == SYS_write;
            const bool drawn_and_waiting = sample->bytes_read > before->bytes_read &&
                                           sample->blocked_in_syscall &&
                                           testing::is_wait_syscall(*sample->blocked_in_syscall);
            return writing || drawn_and_waiting;
        }));
    }
    ASSERT_TRUE(writing);
    game.signal(SIGTERM);
    ASSERT_TRUE(wait_without_reading(
        game.pid(), [](const auto& sample) { return !sample || sample->state == 'Z'; }));
    expect_ended_by(game.wait_for_exit(), SIGTERM);
    EXPECT_TRUE(game.output().ends_with(TERMINAL_RESTORE))
        << "ends with: " << visible(game.output().substr(game.output().size() - 100));
}

// ---- Descriptors ------------------------------------------------------------

// Every descriptor below select(2)'s limit taken, the game's own land above
// it: the game still waits for the player and plays to its end.
TEST(LeakedDescriptors, UpToTheSelectLimitTheGameStillPlays) {
    GameOptions options;
    options.leaked_descriptors_up_to = FD_SETSIZE - 1;
    GameInTerminal game(BINARY, options);
    ASSERT_NO_FATAL_FAILURE(start_new_game(game));
    game.send(UP);
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_NO_FATAL_FAILURE(quit(game));
}

// ---- Bounded input -------------------------------------------------------------

// A file name that never ends is read without being kept: memory stays flat,
// and the name is refused like a missing file.
TEST(BoundedInput, AnEndlessFileNameKeepsMemoryFlat) {
    int input[2];
    int output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        close(input[1]);
        close(output[0]);
        execl(BINARY.c_str(), BINARY.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    const auto peak_memory_kb = [&] {
        const auto sample = sample_process(pid);
        return sample ? static_cast<long>(sample->peak_memory_kb) : -1L;
    };
    const auto wait_until_read = [&](std::uint64_t bytes) {
        const auto give_up = std::chrono::steady_clock::now() + testing::GIVE_UP_AFTER;
        for (;;) {
            const auto sample = sample_process(pid);
            if (sample && sample->bytes_read >= bytes && sample->state == 'S') {
                return true;
            }
            if (std::chrono::steady_clock::now() > give_up) {
                return false;
            }
            pollfd nothing{-1, 0, 0};
            poll(&nothing, 1, 2);
        }
    };
    // Whatever the game writes meanwhile goes unread: keep it from filling.
    fcntl(output[0], F_SETFL, O_NONBLOCK);
    std::string everything;
    const auto drain = [&] {
        char buffer[4096];
        for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;) {
            everything.append(buffer, static_cast<std::size_t>(got));
        }
    };
    const auto write_all = [&](std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = write(input[1], bytes.data(), bytes.size());
            ASSERT_GT(written, 0);
            bytes.remove_prefix(static_cast<std::size_t>(written));
            drain();
        }
    };

    write_all("S\n");
    ASSERT_TRUE(wait_until_read(2));
    const long before = peak_memory_kb();
    const std::string chunk(1024 * 1024, 'a');
    for (int megabyte = 0; megabyte < 64; ++megabyte) {
        write_all(chunk);
    }
    ASSERT_TRUE(wait_until_read(2 + 64 * chunk.size()));
    const long after = peak_memory_kb();
    EXPECT_LT(after - before, 4 * 1024) << "kB grown while reading a 64 MB name";

    write_all("\n");
    close(input[1]);
    const auto give_up = std::chrono::steady_clock::now() + testing::GIVE_UP_AFTER;
    std::optional<int> status;
    while (!status && std::chrono::steady_clock::now() < give_up) {
        drain();
        pollfd fd{output[0], POLLIN, 0};
        poll(&fd, 1, 2);
        int wait_status = 0;
        if (waitpid(pid, &wait_status, WNOHANG) == pid) {
            status = wait_status;
        }
    }
    if (!status) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    drain();
    close(output[0]);
    expect_exit_status_zero(status);
    EXPECT_NE(everything.find(KEY_HINT), std::string::npos) << "a new game after the refusal";
}

}  // namespace
}  // namespace fichas
