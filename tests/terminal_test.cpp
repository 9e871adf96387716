// The real game in a real pseudo-terminal: the screens it shows, the keys it
// takes, and the terminal it gives back. Also with standard input and output
// that are not a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "board_notation.h"
#include "pseudo_terminal.h"
#include "saved_game_files.h"
#include "screen_golden.h"
#include "temporary_directory.h"
#include "terminal_game_steps.h"
#include "terminal_io.h"

namespace fichas {
namespace {

using testing::answer_yes_and_load;
using testing::board_text;
using testing::count;
using testing::CTRL_Z;
using testing::ENTER;
using testing::ESC;
using testing::EXIT_PROMPT;
using testing::FILE_PROMPT;
using testing::frames;
using testing::GameInTerminal;
using testing::KEY_HINT;
using testing::last_screen;
using testing::LOAD_QUESTION;
using testing::quit;
using testing::QUIT_MESSAGE;
using testing::QUIT_QUESTION;
using testing::read_board_screen;
using testing::same_modes;
using testing::sample_process;
using testing::saved_game_file;
using testing::screen_after;
using testing::start_new_game;
using testing::TemporaryDirectory;
using testing::tile_count;
using testing::UP;
using testing::visible;
using testing::visible_lines;
using Input = GameInTerminal::Input;

const std::string BINARY = FICHAS_BINARY;

// As a terminal sends the keys: arrows in both cursor-key modes.
constexpr std::string_view LEFT = "\x1b[D";
constexpr std::string_view UP_APPLICATION_MODE = "\x1bOA";
constexpr std::string_view CTRL_D = "\x04";

// The cells on the screen drawn last.
Board board_on_screen(const std::string& output) {
    const auto shown = read_board_screen(last_screen(output));
    if (!shown) {
        ADD_FAILURE() << "no whole screen in: " << visible(output);
        return {};
    }
    return shown->board;
}

std::uint64_t write_calls(const GameInTerminal& game) {
    const auto sample = sample_process(game.pid());
    return sample ? sample->write_calls : 0;
}

// Answers the start question with yes and loads `board`.
void start_saved_game(GameInTerminal& game, const TemporaryDirectory& directory,
                      std::string_view board) {
    const std::string path = directory.write_file("partida.txt", saved_game_file(board, 0));
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    answer_yes_and_load(game, path);
}

// A key that moves on a board changes it on the next screen, the frame sent
// in one write.
void expect_move(GameInTerminal& game, std::string_view key, int row, int column) {
    const std::size_t screens = frames(game.output());
    const std::uint64_t writes = write_calls(game);
    game.send(key);
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_until([&] { return frames(game.output()) == screens + 1; }));
    const Board board = board_on_screen(game.output());
    EXPECT_EQ(board[row * BOARD_SIZE + column], 8) << board_text(board);
    EXPECT_EQ(write_calls(game) - writes, 1u) << "writes for one frame";
}

TEST(Terminal, AsksAboutASavedGameThenShowsANewBoard) {
    GameInTerminal game(BINARY);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    ASSERT_TRUE(game.wait_for_output(LOAD_QUESTION));
    EXPECT_EQ(game.output(), LOAD_QUESTION);
    game.send("n\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_for_output(KEY_HINT));
    const std::vector<std::string> lines = last_screen(game.output());
    ASSERT_GE(lines.size(), 21u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "     0         Total:      0");
    EXPECT_EQ(lines[2], "┌──────┬──────┬──────┬──────┐");
    EXPECT_EQ(lines[18], "└──────┴──────┴──────┴──────┘");
    EXPECT_EQ(lines[20], KEY_HINT);
    EXPECT_EQ(tile_count(board_on_screen(game.output())), 2);
    // Each line ends once: the terminal's driver adds the carriage return.
    EXPECT_EQ(count(game.output(), "\x1b[K\r\n"), 21u);
    EXPECT_EQ(count(game.output(), "\r\r\n"), 0u);
    quit(game);
}

struct ArrowCase {
    const char* name;
    std::string_view key;
    int row;  // where the lone 8 ends up
    int column;
};

void PrintTo(const ArrowCase& param, std::ostream* out) { *out << param.name; }

class ArrowKeyInTerminal : public ::testing::TestWithParam<ArrowCase> {};

TEST_P(ArrowKeyInTerminal, MovesTheTiles) {
    TemporaryDirectory directory;
    GameInTerminal game(BINARY);
    start_saved_game(game, directory, "_ _ _ _ / _ 8 _ _ / _ _ _ _ / _ _ _ _");
    ASSERT_EQ(tile_count(board_on_screen(game.output())), 1);
    expect_move(game, GetParam().key, GetParam().row, GetParam().column);
    EXPECT_EQ(tile_count(board_on_screen(game.output())), 2);
    quit(game);
}

// Cursor keys come as ESC [ A, or as ESC O A in the terminal's application
// cursor-key mode.
INSTANTIATE_TEST_SUITE_P(Keys, ArrowKeyInTerminal,
                         ::testing::Values(ArrowCase{"Up", "\x1b[A", 0, 1},
                                           ArrowCase{"Down", "\x1b[B", 3, 1},
                                           ArrowCase{"Right", "\x1b[C", 1, 3},
                                           ArrowCase{"Left", "\x1b[D", 1, 0},
                                           ArrowCase{"UpApplicationMode", "\x1bOA", 0, 1},
                                           ArrowCase{"DownApplicationMode", "\x1bOB", 3, 1},
                                           ArrowCase{"RightApplicationMode", "\x1bOC", 1, 3},
                                           ArrowCase{"LeftApplicationMode", "\x1bOD", 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Neither output nor a redraw: the game writes nothing at all.
TEST(Terminal, OtherKeysAreIgnoredWithoutASign) {
    GameInTerminal game(BINARY);
    start_new_game(game);
    const std::vector<std::string_view> other_keys = {
        "x",
        "H",
        "\x1bOP" /* F1 */,
        "\x1b[15~" /* F5 */,
        "\x1b[3~" /* Delete */,
        "\x1b[H",
        "\x1b[5~",
        "\x1b[1;5A" /* Ctrl-Up */,
        "\x1b[1;2D" /* Shift-Left */,
        "\x1b[1;3C",
        "\xc3\xb1",
        "\r",
    };
    for (const std::string_view key : other_keys) {
        SCOPED_TRACE(visible(key));
        const std::size_t shown = game.output().size();
        const std::uint64_t writes = write_calls(game);
        game.send(key);
        ASSERT_TRUE(game.wait_until_waiting(Input::key));
        EXPECT_EQ(write_calls(game), writes);
        EXPECT_EQ(game.output().size(), shown);
    }
    quit(game);
}

TEST(Terminal, EscThenNoResumesAndEscThenYesEnds) {
    GameInTerminal game(BINARY);
    start_new_game(game);
    const Board before = board_on_screen(game.output());

    game.send(ESC);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    ASSERT_TRUE(game.wait_until([&] { return visible(game.output()).ends_with(QUIT_QUESTION); }));
    game.send("n\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_until([&] { return count(game.output(), KEY_HINT) == 2; }));
    EXPECT_EQ(board_text(board_on_screen(game.output())), board_text(before));

    game.send(ESC);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.send("s\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    ASSERT_TRUE(game.wait_for_output(EXIT_PROMPT));
    const std::string closing = std::string(QUIT_QUESTION) + "s\n" + std::string(QUIT_MESSAGE) +
                                "\n" + std::string(EXIT_PROMPT);
    EXPECT_TRUE(visible_lines(game.output()).ends_with(closing)) << visible(game.output());

    game.send(ENTER);
    const auto status = game.wait_for_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    // The terminal echoed the Enter; the game adds no line end of its own.
    EXPECT_TRUE(visible_lines(game.output()).ends_with(closing + "\n"));
    EXPECT_FALSE(visible_lines(game.output()).ends_with(closing + "\n\n"));
    EXPECT_TRUE(game.output().ends_with(TERMINAL_RESTORE));
    EXPECT_TRUE(same_modes(game.modes(), game.initial_modes()));
}

// An answer typed before the question is asked does not answer it.
TEST(Terminal, AnAnswerTypedAheadIsDiscarded) {
    GameInTerminal game(BINARY, {.typed_ahead = "s\r"});
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    ASSERT_TRUE(game.wait_for_output(LOAD_QUESTION));
    // The terminal echoed the answer as it was typed, before the game began.
    EXPECT_EQ(visible_lines(game.output()), "s\n" + std::string(LOAD_QUESTION));
    game.send("n\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_for_output(KEY_HINT));
    EXPECT_EQ(count(game.output(), FILE_PROMPT), 0u);
    quit(game);
}

// Two arrows arrive together: the game reads both, moves once, and discards
// the second before it waits for the next key.
TEST(Terminal, AKeyTypedAheadIsDiscarded) {
    TemporaryDirectory directory;
    GameInTerminal game(BINARY);
    start_saved_game(game, directory, "_ _ _ _ / _ 8 _ _ / _ _ _ _ / _ _ _ _");
    const std::uint64_t writes = write_calls(game);
    game.send_discardable(std::string(LEFT) + std::string(UP));
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_until([&] { return frames(game.output()) == 2; }));
    EXPECT_EQ(write_calls(game) - writes, 1u);
    EXPECT_EQ(board_on_screen(game.output())[4], 8);
    quit(game);
}

TEST(Terminal, EndOfInputTypedAtTheQuitQuestionQuits) {
    GameInTerminal game(BINARY);
    start_new_game(game);
    game.send(ESC);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.send_discardable(CTRL_D);
    ASSERT_TRUE(game.wait_for_output(EXIT_PROMPT));
    EXPECT_NE(visible(game.output()).find(QUIT_MESSAGE), std::string::npos);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.send_discardable(CTRL_D);
    const auto status = game.wait_for_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

struct SignalCase {
    const char* name;
    std::string_view typed;  // a key that makes the terminal send the signal
    int signal_number;       // else sent with kill()
    int ends_by;
};

void PrintTo(const SignalCase& param, std::ostream* out) { *out << param.name; }

class TerminalAfterSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TerminalAfterSignal, IsGivenBackAsItWas) {
    GameInTerminal game(BINARY);
    start_new_game(game);
    ASSERT_FALSE(same_modes(game.modes(), game.initial_modes())) << "not in key mode";
    if (GetParam().typed.empty()) {
        game.signal(GetParam().signal_number);
    } else {
        game.send_discardable(GetParam().typed);
    }
    const auto status = game.wait_for_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), GetParam().ends_by);
    EXPECT_TRUE(same_modes(game.modes(), game.initial_modes()));
    EXPECT_TRUE(game.output().ends_with(TERMINAL_RESTORE));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalAfterSignal,
                         ::testing::Values(SignalCase{"CtrlC", "\x03", 0, SIGINT},
                                           SignalCase{"CtrlBackslash", "\x1c", 0, SIGQUIT},
                                           SignalCase{"Sigint", {}, SIGINT, SIGINT},
                                           SignalCase{"Sigterm", {}, SIGTERM, SIGTERM},
                                           SignalCase{"Sighup", {}, SIGHUP, SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Terminal, IsGivenBackAfterSigintAtAQuestion) {
    GameInTerminal game(BINARY);
    start_new_game(game);
    game.send(ESC);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.send_discardable("\x03");
    const auto status = game.wait_for_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_TRUE(same_modes(game.modes(), game.initial_modes()));
    EXPECT_TRUE(game.output().ends_with(TERMINAL_RESTORE));
}

// Ctrl-Z: stopped, the terminal is the shell's again; continued in the
// foreground, the game takes it back and shows its screen again.
TEST(Terminal, CtrlZGivesTheTerminalBackUntilTheGameContinues) {
    TemporaryDirectory directory;
    GameInTerminal game(BINARY);
    start_saved_game(game, directory, "_ _ _ _ / _ 8 _ _ / _ _ _ _ / _ _ _ _");
    const std::vector<std::string> screen = last_screen(game.output());

    game.send_discardable(CTRL_Z);
    ASSERT_TRUE(game.wait_until_stopped());
    ASSERT_TRUE(game.wait_until([&] { return game.output().ends_with(TERMINAL_RESTORE); }));
    EXPECT_TRUE(same_modes(game.modes(), game.initial_modes()));

    std::size_t mark = game.output().size();
    ASSERT_TRUE(game.fg());
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_for_output(KEY_HINT, mark));
    EXPECT_EQ(last_screen(game.output().substr(mark)), screen);
    expect_move(game, LEFT, 1, 0);

    // At a question too: the question is shown again below the screen.
    game.send(ESC);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.send_discardable(CTRL_Z);
    ASSERT_TRUE(game.wait_until_stopped());
    mark = game.output().size();
    ASSERT_TRUE(game.fg());
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    ASSERT_TRUE(game.wait_until(
        [&] { return visible(game.output().substr(mark)).ends_with(QUIT_QUESTION); }));
    EXPECT_EQ(count(game.output().substr(mark), KEY_HINT), 1u);
    game.send("s\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.send(ENTER);
    const auto status = game.wait_for_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(same_modes(game.modes(), game.initial_modes()));
}

// Another program's output that resets the colours, as a background job's
// or a message's may.
constexpr std::string_view OTHER_PROGRAM = "\x1b[0m\r\nMensaje de otro programa\x1b[0m\r\n";
constexpr std::string_view CTRL_L = "\x0c";

// The cells of the board screen and the line below it, text and colours.
std::vector<testing::ModelCell> board_cells(const testing::TerminalModel& screen) {
    std::vector<testing::ModelCell> cells;
    for (int row = 0; row < 22; ++row) {
        for (int column = 0; column < 40; ++column) {
            cells.push_back(screen.cell(row, column));
        }
    }
    return cells;
}

// Waits for the next frame after `mark`, the game waiting for a key again.
void expect_frame_after(GameInTerminal& game, std::size_t mark) {
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_until([&] { return frames(game.output().substr(mark)) == 1; }));
}

// Ctrl-L draws the whole screen again, colours included, over what another
// program wrote; the game goes on waiting for a key.
TEST(Terminal, CtrlLDrawsTheWholeScreenAgain) {
    GameInTerminal game(BINARY);
    start_new_game(game);
    const testing::TerminalModel before = screen_after(game.output());
    game.write_as_another_program(OTHER_PROGRAM);
    ASSERT_TRUE(game.wait_for_output("programa"));
    const std::size_t mark = game.output().size();
    game.send(CTRL_L);
    ASSERT_NO_FATAL_FAILURE(expect_frame_after(game, mark));
    EXPECT_TRUE(screen_after(game.output()).same_screen(before))
        << visible(game.output().substr(mark));
    quit(game);
}

// After a question the board is drawn whole, every colour stated: another
// program's reset of the colours meanwhile leaves no trace.
TEST(Terminal, TheBoardAfterAQuestionStatesItsColoursAgain) {
    GameInTerminal game(BINARY);
    start_new_game(game);
    const testing::TerminalModel before = screen_after(game.output());
    game.send(ESC);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.write_as_another_program(OTHER_PROGRAM);
    ASSERT_TRUE(game.wait_for_output("programa"));
    const std::size_t mark = game.output().size();
    game.send("n\r");
    ASSERT_NO_FATAL_FAILURE(expect_frame_after(game, mark));
    EXPECT_TRUE(screen_after(game.output()).same_screen(before));
    quit(game);
}

// fg and a resize end with the whole screen as it was, colours included.
TEST(Terminal, FgAndAResizeEndWithTheWholeScreenRight) {
    GameInTerminal game(BINARY);
    start_new_game(game);
    const testing::TerminalModel before = screen_after(game.output());

    game.send_discardable(CTRL_Z);
    ASSERT_TRUE(game.wait_until_stopped());
    std::size_t mark = game.output().size();
    ASSERT_TRUE(game.fg());
    ASSERT_NO_FATAL_FAILURE(expect_frame_after(game, mark));
    EXPECT_TRUE(screen_after(game.output()).same_screen(before));

    mark = game.output().size();
    game.resize(30, 100);
    ASSERT_NO_FATAL_FAILURE(expect_frame_after(game, mark));
    testing::TerminalModel resized = screen_after(game.output().substr(0, mark));
    resized.resize(30, 100);
    resized.play(game.output().substr(mark));
    EXPECT_EQ(board_cells(resized), board_cells(before));
    EXPECT_EQ(resized.cursor_row(), before.cursor_row());
    quit(game);
}

// A new window size may leave the screen rewrapped or scrolled: the game
// draws it again, whole and in one write, and plays on.
TEST(Terminal, AResizeDrawsTheBoardAgain) {
    TemporaryDirectory directory;
    GameInTerminal game(BINARY);
    start_saved_game(game, directory, "_ _ _ _ / _ 8 _ _ / _ _ _ _ / _ _ _ _");
    const std::vector<std::string> screen = last_screen(game.output());
    const std::size_t mark = game.output().size();
    const std::uint64_t writes = write_calls(game);

    game.resize(30, 100);
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_for_output(KEY_HINT, mark));
    EXPECT_EQ(last_screen(game.output().substr(mark)), screen);
    // The signal handler's byte to the game's own pipe, then the frame.
    EXPECT_EQ(write_calls(game) - writes, 2u);
    expect_move(game, LEFT, 1, 0);
    quit(game);
}

// The question is drawn again below the board. What was typed of the answer
// is not, but it still counts once Enter ends it.
TEST(Terminal, AResizeAtTheQuitQuestionDrawsTheQuestionAgain) {
    GameInTerminal game(BINARY);
    start_new_game(game);
    const Board board = board_on_screen(game.output());
    game.send(ESC);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    std::size_t mark = game.output().size();
    game.send_discardable("s");
    ASSERT_TRUE(game.wait_for_output("s", mark));  // the terminal's echo

    mark = game.output().size();
    game.resize(30, 60);  // room for the whole screen and the question
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    ASSERT_TRUE(game.wait_until(
        [&] { return visible(game.output().substr(mark)).ends_with(QUIT_QUESTION); }));
    EXPECT_EQ(count(game.output().substr(mark), KEY_HINT), 1u);
    EXPECT_EQ(board_text(board_on_screen(game.output())), board_text(board));

    game.send(ENTER);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    ASSERT_TRUE(game.wait_for_output(EXIT_PROMPT, mark));
    EXPECT_NE(visible(game.output().substr(mark)).find(QUIT_MESSAGE), std::string::npos);
    game.send(ENTER);
    const auto status = game.wait_for_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// Before the first board the game writes line after line, as any program
// does, and the terminal rewraps that text itself: drawn again, it would
// show twice.
TEST(Terminal, AResizeAtTheStartQuestionDrawsNothingAgain) {
    GameInTerminal game(BINARY);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    ASSERT_TRUE(game.wait_for_output(LOAD_QUESTION));
    const auto before = sample_process(game.pid());
    ASSERT_TRUE(before);

    game.resize(30, 100);
    // Woken by the signal, the game has gone back to sleep.
    ASSERT_TRUE(game.wait_until([&] {
        const auto now = sample_process(game.pid());
        return now && now->voluntary_switches > before->voluntary_switches;
    }));
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    EXPECT_EQ(game.output(), LOAD_QUESTION);
    EXPECT_EQ(write_calls(game) - before->write_calls, 1u) << "only the handler's byte";

    game.send("n\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_for_output(KEY_HINT));
    quit(game);
}

// Where the terminal cannot stop the game, Ctrl-Z leaves it playing, still
// in key mode.
TEST(Terminal, CtrlZThatCannotStopTheGameLeavesItPlaying) {
    TemporaryDirectory directory;
    GameInTerminal game(BINARY, {.typed_ahead = "", .job_control = false});
    start_saved_game(game, directory, "_ _ _ _ / _ 8 _ _ / _ _ _ _ / _ _ _ _");
    const std::size_t mark = game.output().size();
    game.send_discardable(CTRL_Z);
    ASSERT_TRUE(game.wait_until([&] { return count(game.output().substr(mark), KEY_HINT) == 1; }));
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    expect_move(game, LEFT, 1, 0);
    quit(game);
}

// While the game waits, it is not woken at all: no CPU time, no context
// switch. The window is only an observation; nothing is timed.
TEST(Terminal, UsesNoCpuWhileWaiting) {
    GameInTerminal game(BINARY);
    const auto expect_idle = [&](Input input) {
        ASSERT_TRUE(game.wait_until_waiting(input));
        const auto before = sample_process(game.pid());
        pollfd nothing{-1, 0, 0};
        poll(&nothing, 1, 300);
        const auto after = sample_process(game.pid());
        ASSERT_TRUE(before && after);
        EXPECT_EQ(after->cpu_ticks, before->cpu_ticks);
        EXPECT_EQ(after->voluntary_switches, before->voluntary_switches);
    };
    expect_idle(Input::line);
    game.send("n\r");
    expect_idle(Input::key);
    game.send(ESC);
    expect_idle(Input::line);
}

// The status flags (fcntl's F_GETFL, with O_CLOEXEC for FD_CLOEXEC) of
// the game's descriptors that are pipes, by the pipe's name: the two ends of
// a pipe share it.
std::multimap<std::string, int> pipe_descriptor_flags(pid_t pid) {
    namespace fs = std::filesystem;
    const fs::path process = "/proc/" + std::to_string(pid);
    std::multimap<std::string, int> flags;
    for (const fs::directory_entry& fd : fs::directory_iterator(process / "fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(fd.path(), error).string();
        if (error || !target.starts_with("pipe:")) {
            continue;
        }
        std::ifstream info(process / "fdinfo" / fd.path().filename());
        for (std::string key, value; info >> key >> value;) {
            if (key == "flags:") {
                flags.emplace(target, std::stoi(value, nullptr, 8));
            }
        }
    }
    return flags;
}

// The pipe the game keeps for itself, both ends in its hands, never blocks
// a signal handler that writes to it, and programs the game may start do
// not inherit it.
TEST(Terminal, ItsOwnPipeIsNonBlockingAndClosedOnExec) {
    GameInTerminal game(BINARY);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    const std::multimap<std::string, int> flags = pipe_descriptor_flags(game.pid());
    std::size_t own_pipes = 0;
    for (auto at = flags.begin(); at != flags.end(); at = flags.upper_bound(at->first)) {
        if (flags.count(at->first) < 2) {
            continue;  // one end only: not one the game made
        }
        ++own_pipes;
        for (auto [end, last] = flags.equal_range(at->first); end != last; ++end) {
            EXPECT_NE(end->second & O_NONBLOCK, 0) << end->first << " blocks";
            EXPECT_NE(end->second & O_CLOEXEC, 0) << end->first << " is inherited on exec";
        }
    }
    EXPECT_GE(own_pipes, 1u);
}

// The game with standard input and output that are not a terminal.
struct PlainRun {
    int status = -1;
    std::string output;
};

PlainRun run_without_terminal(int input_fd) {
    int output[2];
    EXPECT_EQ(pipe(output), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(input_fd, STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        execl(BINARY.c_str(), BINARY.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    PlainRun run;
    const auto give_up = std::chrono::steady_clock::now() + testing::GIVE_UP_AFTER;
    char buffer[4096];
    for (;;) {
        pollfd fd{output[0], POLLIN, 0};
        if (poll(&fd, 1, 100) == 0 && std::chrono::steady_clock::now() > give_up) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << "the game did not end";
        }
        const ssize_t got = read(output[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(output[0]);
    waitpid(pid, &run.status, 0);
    return run;
}

void expect_quit_on_closed_input(const PlainRun& run, std::size_t screens) {
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_TRUE(run.output.starts_with(LOAD_QUESTION));
    EXPECT_EQ(count(run.output, KEY_HINT), screens);
    // No one echoed the last Enter: the game ends the line itself.
    const std::string closing = std::string(QUIT_QUESTION) + std::string(QUIT_MESSAGE) + "\n" +
                                std::string(EXIT_PROMPT) + "\n";
    EXPECT_TRUE(run.output.ends_with(closing)) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "an escape sequence in plain text";
}

TEST(WithoutATerminal, InputFromDevNullQuits) {
    const int null = open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 0);
    const PlainRun run = run_without_terminal(null);
    close(null);
    expect_quit_on_closed_input(run, 1);
}

// From a pipe every byte counts, typed ahead or not.
TEST(WithoutATerminal, KeysFromAPipeAreReadThenInputEndsTheGame) {
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const std::string typing = "n\n" + std::string(UP) + "x" + std::string(UP_APPLICATION_MODE);
    ASSERT_EQ(write(input[1], typing.data(), typing.size()), static_cast<ssize_t>(typing.size()));
    close(input[1]);
    const PlainRun run = run_without_terminal(input[0]);
    close(input[0]);
    expect_quit_on_closed_input(run, 3);
}

// Nobody types into a pipe: Esc and the answer right after it are two
// things, and the answer counts: a no plays on, a yes ends the game.
TEST(WithoutATerminal, EscAndTheAnswerAtOnceAreAQuestionAndItsAnswer) {
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const std::string typing = "n\n\x1bn\n\x1bs\n\n";
    ASSERT_EQ(write(input[1], typing.data(), typing.size()), static_cast<ssize_t>(typing.size()));
    close(input[1]);
    const PlainRun run = run_without_terminal(input[0]);
    close(input[0]);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(count(run.output, QUIT_QUESTION), 2u);
    EXPECT_EQ(count(run.output, KEY_HINT), 2u);
    EXPECT_TRUE(run.output.ends_with(std::string(QUIT_QUESTION) + std::string(QUIT_MESSAGE) + "\n" +
                                     std::string(EXIT_PROMPT) + "\n"))
        << run.output;
}

}  // namespace
}  // namespace fichas
