// fichas.exe started without a console, standard input and output
// redirected to files, as a scheduler or a CI runner starts it. With no
// keyboard the keys have ended: every game must reach its closing and
// return 0, never wait for a key nor spin.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "board_notation.h"
#include "display.h"
#include "game_texts.h"
#include "recording_console.h"
#include "temporary_directory.h"
#include "windows_process.h"
#include "windows_text.h"

namespace fichas {
namespace {

using testing::EXIT_PROMPT;
using testing::FILE_PROMPT;
using testing::inheritable_file;
using testing::KEY_HINT;
using testing::LOAD_QUESTION;
using testing::NO_MOVES_MESSAGE;
using testing::parse_board;
using testing::QUIT_MESSAGE;
using testing::QUIT_QUESTION;
using testing::read_file;
using testing::start_game;
using testing::TemporaryDirectory;
using testing::wait_for_exit;
using testing::WIN_MESSAGE;
using testing::with_crlf;

// Far longer than a game takes, even in a first start of Wine: only a game
// that never ends gets there.
constexpr DWORD GAME_TIME_LIMIT_MS = 120'000;

// Each drawing begins a page.
constexpr std::string_view FORM_FEED = "\f";

// The screen as the game draws it, as it reaches a file on Windows: UTF-8,
// CR LF line ends.
std::string screen_bytes(const Board& board, std::int32_t move_points, std::int32_t total) {
    RecordingConsole console;
    draw_board(console, board, move_points, total);
    return with_crlf(testing::utf8_of_code_page_437(console.text()));
}

struct GameRun {
    bool ended;  // false when it had to be stopped
    DWORD exit_code;
    std::string output;
};

// Runs the game in `directory` with no console, `typed` as its standard
// input and the given standard output and error, and waits for its end.
GameRun run_detached(const TemporaryDirectory& directory, std::string_view typed, HANDLE output,
                     HANDLE error) {
    const std::string input_path = directory.write_file("entrada.txt", typed);
    HANDLE input = inheritable_file(input_path, GENERIC_READ, OPEN_EXISTING);
    HANDLE game = start_game(directory.path(), input, output, error, DETACHED_PROCESS);
    CloseHandle(input);
    if (game == nullptr) {
        ADD_FAILURE() << "cannot start " FICHAS_EXE ", error " << GetLastError();
        return {false, 0, {}};
    }
    const std::optional<DWORD> status = wait_for_exit(game, GAME_TIME_LIMIT_MS);
    return {status.has_value(), status.value_or(1), {}};
}

// The game with no console, `typed` as its standard input, and what it
// wrote to standard output and error, both into one file.
GameRun run_without_console(const TemporaryDirectory& directory, std::string_view typed) {
    const std::string output_path = directory.path() + "/salida.txt";
    HANDLE output = inheritable_file(output_path, GENERIC_WRITE, CREATE_ALWAYS);
    GameRun run = run_detached(directory, typed, output, output);
    CloseHandle(output);
    run.output = read_file(output_path);
    return run;
}

class GameWithoutConsole : public ::testing::Test {
protected:
    // All that a game loaded from a saved game writes when it ends on its
    // first screen: the two questions, the screen of `board` with `total`,
    // then `after_screen` and the final prompt, its line ended as no one
    // echoed the Enter.
    std::string loaded_game_output(std::string_view board, std::int32_t total,
                                   std::string_view after_screen) const {
        return std::string(LOAD_QUESTION) + std::string(FILE_PROMPT) + std::string(FORM_FEED) +
               screen_bytes(parse_board(board), 0, total) + std::string(after_screen) +
               std::string(EXIT_PROMPT) + "\r\n";
    }

    TemporaryDirectory directory_;
};

// No key can come: the first key read quits, and the quit question, with
// its input ended too, is a yes.
TEST_F(GameWithoutConsole, NewGameQuitsAtTheFirstKey) {
    const GameRun run = run_without_console(directory_, "n\r\n");
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exit_code, 0U);

    const std::string start = std::string(LOAD_QUESTION) + std::string(FORM_FEED);
    const std::string end = std::string(QUIT_QUESTION) + std::string(QUIT_MESSAGE) + "\r\n" +
                            std::string(EXIT_PROMPT) + "\r\n";
    ASSERT_TRUE(run.output.starts_with(start)) << run.output;
    ASSERT_TRUE(run.output.ends_with(end)) << run.output;
    // A new board holds two single-digit tiles: 575 bytes, 21 CRs, and two
    // more bytes for each of the 205 glyphs in UTF-8.
    const std::string screen =
        run.output.substr(start.size(), run.output.size() - start.size() - end.size());
    EXPECT_EQ(screen.size(), 575U + 21U + 2U * 205U);
    EXPECT_TRUE(screen.starts_with("\r\n     0         Total:      0\r\n┌──────┬")) << screen;
    EXPECT_TRUE(screen.ends_with("\r\n" + std::string(KEY_HINT) + "\r\n")) << screen;
}

TEST_F(GameWithoutConsole, EndsEvenWithoutAnyInput) {
    const GameRun run = run_without_console(directory_, "");
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exit_code, 0U);
    EXPECT_TRUE(run.output.starts_with(LOAD_QUESTION)) << run.output;
    EXPECT_TRUE(run.output.ends_with(std::string(QUIT_MESSAGE) + "\r\n" + std::string(EXIT_PROMPT) +
                                     "\r\n"))
        << run.output;
}

// Answers come from the file in order, with Windows line ends; the saved
// game is read from the working directory.
TEST_F(GameWithoutConsole, LoadedFullBoardEndsWithNoMovesLeft) {
    directory_.write_file("partida.txt", "4\r\n2 4 2 4\r\n4 2 4 2\r\n2 4 2 4\r\n4 2 4 8\r\n36\r\n");
    const GameRun run = run_without_console(directory_, "s\r\npartida.txt\r\n");
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exit_code, 0U);
    EXPECT_EQ(run.output, loaded_game_output(
                              "2 4 2 4 / 4 2 4 2 / 2 4 2 4 / 4 2 4 8", 36,
                              std::string(QUIT_QUESTION) + std::string(NO_MOVES_MESSAGE) + "\r\n"));
}

// A saved game already won reads no key at all.
TEST_F(GameWithoutConsole, LoadedWonGameIsWonAtOnce) {
    directory_.write_file("partida.txt", "4 2048 1 1 1  1 1 1 1  1 1 1 1  1 1 1 2  9000");
    const GameRun run = run_without_console(directory_, "S\r\npartida.txt\r\n");
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exit_code, 0U);
    EXPECT_EQ(run.output, loaded_game_output("2048 _ _ _ / _ _ _ _ / _ _ _ _ / _ _ _ 2", 9000,
                                             std::string(WIN_MESSAGE) + "\r\n"));
}

// The keys of a script are keys on Windows too: the same bytes as the POSIX
// build's piped game (Esc and a no, a key that is ignored, the up arrow)
// give the same record, line ends apart.
TEST_F(GameWithoutConsole, ScriptedKeysGiveThePosixRecord) {
    directory_.write_file("partida.txt", read_file(EXAMPLES_DIR "/one-move-to-the-end.txt"));
    const GameRun run = run_without_console(directory_, "s\npartida.txt\n\033n\nx\033[A\n");
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exit_code, 0U);
    EXPECT_EQ(run.output, with_crlf(read_file(GOLDEN_DIR "/one_move_to_the_end.txt")));
}

// A name from a file is UTF-8, as the output is, and opens exactly the file
// of that name, however many bytes its letters take.
struct NamedGame {
    const char* label;
    std::u8string name;
};

void PrintTo(const NamedGame& game, std::ostream* out) { *out << game.label; }

class GameNamedInUtf8 : public GameWithoutConsole,
                        public ::testing::WithParamInterface<NamedGame> {};

constexpr std::string_view WON_GAME = "4 2048 1 1 1  1 1 1 1  1 1 1 1  1 1 1 2  9000";

void write_named_file(const TemporaryDirectory& directory, std::u8string_view name,
                      std::string_view contents) {
    std::ofstream(std::filesystem::path(directory.path()) / std::filesystem::path(name),
                  std::ios::binary)
        << contents;
}

std::string bytes_of(std::u8string_view text) { return {text.begin(), text.end()}; }

TEST_P(GameNamedInUtf8, LoadsItsOwnFile) {
    write_named_file(directory_, GetParam().name, WON_GAME);
    const GameRun run =
        run_without_console(directory_, "s\r\n" + bytes_of(GetParam().name) + "\r\n");
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.output, loaded_game_output("2048 _ _ _ / _ _ _ _ / _ _ _ _ / _ _ _ 2", 9000,
                                             std::string(WIN_MESSAGE) + "\r\n"));
}

std::u8string repeated(std::u8string_view text, int times) {
    std::u8string all;
    for (int count = 0; count < times; ++count) {
        all += text;
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, GameNamedInUtf8,
    ::testing::Values(NamedGame{"Greek", u8"Ωμέγα.txt"}, NamedGame{"Cyrillic", u8"жук.txt"},
                      NamedGame{"Cjk", u8"棋盘.txt"}, NamedGame{"Emoji", u8"🎲.txt"},
                      // 95 characters in 275 bytes
                      NamedGame{"LongerThanAPathInBytes", repeated(u8"棋", 90) + u8"a.txt"}),
    [](const auto& info) { return std::string(info.param.label); });

// A pipe's name is no saved game, however surely it exists: a new game
// starts at once instead of waiting for whatever the pipe's server might
// send.
TEST_F(GameWithoutConsole, PipeNameStartsANewGame) {
    const std::string name = "\\\\.\\pipe\\fichas-test-" + std::to_string(GetCurrentProcessId());
    HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                   1, 0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
    const GameRun run = run_without_console(directory_, "s\r\n" + name + "\r\n");
    CloseHandle(pipe);
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exit_code, 0U);
    EXPECT_NE(run.output.find("     0         Total:      0\r\n"), std::string::npos) << run.output;
}

// No best-fit conversion turns beta into sharp s, another saved game.
TEST_F(GameWithoutConsole, BetaNeverOpensSharpS) {
    write_named_file(directory_, u8"\u00df.txt", WON_GAME);
    const GameRun run =
        run_without_console(directory_, "s\r\n" + bytes_of(u8"\u03b2.txt") + "\r\n");
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.output.find(WIN_MESSAGE), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("     0         Total:      0\r\n"), std::string::npos) << run.output;
}

// A pipe whose reader has gone: Windows has no SIGPIPE, so each write to
// it fails, and the game says so on standard error, once, in one line.
TEST_F(GameWithoutConsole, OutputThatCannotBeWrittenEndsInFailureWithOneLine) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_TRUE(CreatePipe(&reader, &writer, &inherit, 0)) << GetLastError();
    CloseHandle(reader);
    const std::string error_path = directory_.path() + "/errores.txt";
    HANDLE error = inheritable_file(error_path, GENERIC_WRITE, CREATE_ALWAYS);

    const GameRun run = run_detached(directory_, "n\r\n", writer, error);
    CloseHandle(writer);
    CloseHandle(error);
    const std::string said = read_file(error_path);
    ASSERT_TRUE(run.ended) << said;
    EXPECT_EQ(run.exit_code, 1U);
    EXPECT_TRUE(said.starts_with("fichas: no se ha podido escribir la salida: ")) << said;
    EXPECT_TRUE(said.ends_with("\r\n")) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

}  // namespace
}  // namespace fichas
