// Whole games that start from a saved game: what the loader leaves is what
// the first screen shows, and the answer line never names the file. Played
// through the recording console, and once by the real game in a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "game_loop.h"
#include "game_texts.h"
#include "game_transcript.h"
#include "pseudo_terminal.h"
#include "recording_console.h"
#include "saved_game_files.h"
#include "screen_golden.h"
#include "temporary_directory.h"
#include "terminal_game_steps.h"

namespace fichas {
namespace {

using testing::answer_yes_and_load;
using testing::board_screen;
using testing::EXIT_PROMPT;
using testing::FILE_PROMPT;
using testing::GameInTerminal;
using testing::lines_of;
using testing::LOAD_QUESTION;
using testing::quit;
using testing::QUIT_MESSAGE;
using testing::QUIT_QUESTION;
using testing::Screen;
using testing::shown_text;
using testing::TemporaryDirectory;
using testing::Transcript;
using testing::transcript_of;
using testing::visible_lines;
using testing::WORKED_EXAMPLE_FILE;
using Input = GameInTerminal::Input;

const std::string ESC_KEY = "\x1b";

constexpr std::string_view NO_VALUES = "│      │      │      │      │";

const std::vector<std::string> EMPTY_BOARD_TOTAL_50 =
    board_screen("     0         Total:     50", {NO_VALUES, NO_VALUES, NO_VALUES, NO_VALUES});

const std::vector<std::string> WORKED_EXAMPLE_LOADED =
    board_screen("     0         Total:    164", {"│    2 │      │      │    4 │",  //
                                                  "│      │    8 │      │      │",  //
                                                  "│   16 │      │    2 │      │",  //
                                                  "│      │      │      │   32 │"});

// A screen as the player reads it: the drawing and what followed, in lines.
std::vector<std::string> shown_lines(const Screen& screen) {
    return lines_of(shown_text(screen.drawing + screen.after));
}

std::vector<std::string> expected_screen(std::vector<std::string> lines,
                                         const std::vector<std::string>& after) {
    lines.insert(lines.end(), after.begin(), after.end());
    return lines;
}

// What a quit with Esc and yes leaves below a drawing of a board with an
// empty cell (the recording console does not echo the answer).
const std::vector<std::string> QUIT_LINES = {std::string(QUIT_QUESTION) + std::string(QUIT_MESSAGE),
                                             std::string(EXIT_PROMPT)};

class LoadedGame : public ::testing::Test {
protected:
    Transcript play(std::vector<std::string> typing) {
        RecordingConsole console(std::move(typing));
        EXPECT_EQ(play_game(console, 1), 0);
        EXPECT_EQ(console.typing_left(), 0U);
        return transcript_of(console);
    }

    TemporaryDirectory directory_;
};

// Sixteen 1s are sixteen empty cells: the loader adds no tiles, and the game
// is neither won nor lost but waits for a key.
TEST_F(LoadedGame, OfSixteenEmptyCellsStaysEmpty) {
    const std::string path =
        directory_.write_file("vacia.txt", "4\n1 1 1 1\n1 1 1 1\n1 1 1 1\n1 1 1 1\n50\n");
    const Transcript game = play({"s\n", path + "\n", ESC_KEY, "s\n", "\n"});

    EXPECT_EQ(game.before_first_drawing, std::string(LOAD_QUESTION) + std::string(FILE_PROMPT));
    ASSERT_EQ(game.screens.size(), 1U);
    EXPECT_EQ(shown_lines(game.screens[0]), expected_screen(EMPTY_BOARD_TOTAL_50, QUIT_LINES));
}

// The loader waits for the name on a line of its own: a name typed after the
// yes is discarded with the rest of that line.
TEST_F(LoadedGame, DiscardsANameTypedAfterTheYes) {
    const std::string other =
        directory_.write_file("otra.txt", "4 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 999");
    const std::string path = directory_.write_file("partida.txt", WORKED_EXAMPLE_FILE);
    const Transcript game = play({"S " + other + "\n", path + "\n", ESC_KEY, "s\n", "\n"});

    EXPECT_EQ(game.before_first_drawing, std::string(LOAD_QUESTION) + std::string(FILE_PROMPT));
    ASSERT_EQ(game.screens.size(), 1U);
    EXPECT_EQ(shown_lines(game.screens[0]), expected_screen(WORKED_EXAMPLE_LOADED, QUIT_LINES));
}

// A drawing on the terminal starts at the top-left corner.
constexpr std::string_view CURSOR_HOME = "\x1b[H";

// The first 21 lines that the terminal shows from the first cursor-home on.
std::vector<std::string> first_drawing(const std::string& output) {
    const std::size_t home = output.find(CURSOR_HOME);
    if (home == std::string::npos) {
        return {};
    }
    std::vector<std::string> lines = lines_of(visible_lines(output.substr(home)));
    lines.resize(std::min(lines.size(), static_cast<std::size_t>(testing::SCREEN_LINES)));
    return lines;
}

TEST_F(LoadedGame, InARealTerminalShowsTheSavedBoardAndTotalFirst) {
    const std::string path = directory_.write_file("partida.txt", WORKED_EXAMPLE_FILE);
    GameInTerminal game(FICHAS_BINARY);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    ASSERT_TRUE(game.wait_for_output(LOAD_QUESTION));
    ASSERT_NO_FATAL_FAILURE(answer_yes_and_load(game, path));

    const std::string before =
        visible_lines(game.output().substr(0, game.output().find(CURSOR_HOME)));
    EXPECT_EQ(before, std::string(LOAD_QUESTION) + "s\n" + std::string(FILE_PROMPT) + path + "\n");
    EXPECT_EQ(first_drawing(game.output()), expected_screen(WORKED_EXAMPLE_LOADED, {}));

    quit(game);
}

}  // namespace
}  // namespace fichas
