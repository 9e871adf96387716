// Whole games played through the recording console: a fixed seed and fixed
// typing give a fixed game, and saved-game files set up the boards that the
// edge cases need.
#include "game_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board_notation.h"
#include "game_texts.h"
#include "game_transcript.h"
#include "recording_console.h"
#include "saved_game_files.h"
#include "screen_golden.h"
#include "temporary_directory.h"

namespace fichas {
namespace {

using testing::board_text;
using testing::EXIT_PROMPT;
using testing::FILE_PROMPT;
using testing::lines_of;
using testing::LOAD_QUESTION;
using testing::NO_MOVES_MESSAGE;
using testing::QUIT_MESSAGE;
using testing::QUIT_QUESTION;
using testing::read_board_screen;
using testing::saved_game_file;
using testing::Screen;
using testing::SCREEN_LINES;
using testing::shown_text;
using testing::ShownBoard;
using testing::TemporaryDirectory;
using testing::tile_count;
using testing::Transcript;
using testing::transcript_of;
using testing::WIN_MESSAGE;

// The first-screen test seeds std::srand with this same value and calls new_board, expecting the
// board the game drew first, so the game's opening depends only on this seed.
constexpr std::uint32_t SEED = 20240521;

// The closings, each on a line of its own.
const std::string WON = std::string(WIN_MESSAGE) + "\n";
const std::string NO_MOVES = std::string(NO_MOVES_MESSAGE) + "\n";
const std::string QUIT = std::string(QUIT_MESSAGE) + "\n";

// Keys as _getch() gives them.
const std::string UP_KEY = "\xe0H";
// An arrow is two chunks of one string: the prefix byte, then the letter whose value is the scan
// code (H 72, P 80, M 77, K 75). The same letters typed alone are plain keys, as the IgnoredKey
// cases check.
const std::string DOWN_KEY = "\xe0P";
const std::string RIGHT_KEY = "\xe0M";
const std::string LEFT_KEY = "\xe0K";
// Esc is a single byte with nothing after it; the game answers it with the quit question.
const std::string ESC_KEY = "\x1b";

// What a drawing shows, its glyphs read as the player sees them.
ShownBoard shown(const Screen& screen) {
    // The drawing's last "\n" ends it with an empty line.
    const std::vector<std::string> lines = lines_of(shown_text(screen.drawing));
    // lines_of gives one entry more than there are line ends, so a drawing of SCREEN_LINES lines,
    // each ending in "\n", splits into SCREEN_LINES + 1 entries with the last one empty.
    std::optional<ShownBoard> board;
    if (lines.size() == SCREEN_LINES + 1 && lines.back().empty()) {
        board = read_board_screen(lines);
    }
    // The failure is recorded without stopping the test, and an empty ShownBoard is returned so
    // the caller's own expectations report against it as well.
    if (!board) {
        ADD_FAILURE() << "not a drawing: " << screen.drawing;
        return {};
    }
    return *board;
}

// The tests take a freshly placed tile to be a 2 or a 4, which tells it apart from tiles that were
// already on the board.
bool is_new_tile(std::int32_t cell) { return cell == 2 || cell == 4; }

// Keeps the console after the game so tests can still compare its whole text and count the typing
// it never used.
struct Played {
    std::unique_ptr<RecordingConsole> console;
    Transcript transcript;
};

// Each string is one chunk of typing the console hands out. Every game must end with status 0, and
// once the typing runs out the game sees closed input.
Played play(std::vector<std::string> typing, std::uint32_t seed = SEED) {
    auto console = std::make_unique<RecordingConsole>(std::move(typing));
    EXPECT_EQ(play_game(*console, seed), 0);
    Transcript transcript = transcript_of(*console);
    return {std::move(console), std::move(transcript)};
}

// A saved-game file for the board in board_notation, ready to be named at
// the loader's prompt.
class SavedGame {
public:
    SavedGame(std::string_view board, std::int32_t total)
        : path_(directory_.write_file("partida.txt", saved_game_file(board, total))) {}

    // The answers that load this game, followed by `keys`.
    std::vector<std::string> typing(std::vector<std::string> keys) const {
        // A yes answer to the load question and then the file's path come first, so typing({})
        // loads the game and then leaves the game loop with closed input.
        keys.insert(keys.begin(), {"s\n", path_ + "\n"});
        return keys;
    }

private:
    // Must stay declared before path_: members are built in declaration order, and the constructor
    // writes the file into this directory while initialising path_.
    TemporaryDirectory directory_;
    std::string path_;
};

TEST(NewGame, AsksAboutASavedGameBeforeAnythingElse) {
    // After "n" the typing ends, so the closed input quits the game and a single drawing is
    // enough.
    const Played game = play({"n\n"});
    EXPECT_EQ(game.transcript.before_first_drawing, LOAD_QUESTION);
}

TEST(NewGame, FirstScreenShowsTheOpeningTilesOfTheSeedAndNoPoints) {
    const Played game = play({"n\n"});
    ASSERT_FALSE(game.transcript.screens.empty());
    const ShownBoard first = shown(game.transcript.screens.front());
    // Reproduces the game's opening here, so the first drawing has to match exactly what new_board
    // makes after std::srand is seeded with SEED.
    std::srand(SEED);
    Board expected{};
    new_board(expected);
    EXPECT_EQ(board_text(first.board), board_text(expected));
    EXPECT_EQ(tile_count(first.board), 2);
    EXPECT_EQ(first.move_points, 0);
    EXPECT_EQ(first.total_score, 0);
}

TEST(NewGame, TheSameSeedAndKeysPlayTheSameGame) {
    const std::vector<std::string> typing = {"n\n",  UP_KEY,  LEFT_KEY, DOWN_KEY, RIGHT_KEY,
                                             UP_KEY, ESC_KEY, "s\n",    "\n"};
    const Played first = play(typing);
    const Played second = play(typing);
    ASSERT_EQ(first.transcript.screens.size(), 6u);
    // The whole console text is compared, drawings and prompts alike, so any difference anywhere
    // between the two runs fails.
    EXPECT_EQ(first.console->text(), second.console->text());
}

TEST(NewGame, AFailedLoadStartsANewGameSilently) {
    const Played game = play({"s\n", "/no/such/directory/partida.txt\n"});
    // Only the load question and the file prompt appear before the first drawing: a file that
    // cannot be opened produces no message.
    EXPECT_EQ(game.transcript.before_first_drawing,
              std::string(LOAD_QUESTION) + std::string(FILE_PROMPT));
    ASSERT_FALSE(game.transcript.screens.empty());
    const ShownBoard first = shown(game.transcript.screens.front());
    EXPECT_EQ(tile_count(first.board), 2);
    EXPECT_EQ(first.total_score, 0);
}

TEST(LoadedGame, StartsFromTheSavedBoardAndTotalWithNoPoints) {
    const std::string board = "2 _ _ 4 / _ 8 _ _ / 16 _ 2 _ / _ _ _ 32";
    const SavedGame saved(board, 164);
    const Played game = play(saved.typing({}));
    ASSERT_FALSE(game.transcript.screens.empty());
    const ShownBoard first = shown(game.transcript.screens.front());
    EXPECT_EQ(board_text(first.board), board);
    EXPECT_EQ(first.move_points, 0);
    EXPECT_EQ(first.total_score, 164);
}

// The loader leaves what a short file does not give as the game loop set it.
TEST(LoadedGame, AShortFileLeavesTheOtherCellsEmptyAndTheTotalZero) {
    TemporaryDirectory directory;
    // The first number, 4, has to be the board size, so 8 and 16 fill the first two cells, the
    // other cells stay empty and nothing gives the total.
    const std::string path = directory.write_file("corta.txt", "4 8 16");
    const Played game = play({"s\n", path + "\n"});
    ASSERT_FALSE(game.transcript.screens.empty());
    const ShownBoard first = shown(game.transcript.screens.front());
    EXPECT_EQ(board_text(first.board), "8 16 _ _ / _ _ _ _ / _ _ _ _ / _ _ _ _");
    EXPECT_EQ(first.total_score, 0);
}

TEST(LoadedGame, AnAnswerWithBlanksAndAWordStartingWithSLoads) {
    const SavedGame saved("2 _ _ _ / _ _ _ _ / _ _ _ _ / _ _ _ _", 10);
    std::vector<std::string> typing = saved.typing({});
    // Blanks come before the first character and words follow it; the answer still loads, since
    // the file prompt appears after the question.
    typing.front() = "  \t Si, por favor\n";
    const Played game = play(typing);
    EXPECT_EQ(game.transcript.before_first_drawing,
              std::string(LOAD_QUESTION) + std::string(FILE_PROMPT));
}

struct ArrowCase {
    const char* name;
    std::string key;
    // Row and column are counted from 0 in the board's 4 by 4 layout, so the index checked is row
    // * BOARD_SIZE + column.
    int row;  // where the lone tile ends up
    int column;
};

void PrintTo(const ArrowCase& param, std::ostream* out) { *out << param.name; }

class ArrowKey : public ::testing::TestWithParam<ArrowCase> {};

TEST_P(ArrowKey, SlidesTheTilesToItsEdge) {
    // The lone 8 starts at row 1, column 1 (index 5); Up takes it to row 0, column 1, and Left to
    // row 1, column 0.
    const SavedGame saved("_ _ _ _ / _ 8 _ _ / _ _ _ _ / _ _ _ _", 0);
    const Played game = play(saved.typing({GetParam().key}));
    ASSERT_EQ(game.transcript.screens.size(), 2u);
    const ShownBoard after = shown(game.transcript.screens[1]);
    EXPECT_EQ(after.board[GetParam().row * BOARD_SIZE + GetParam().column], 8)
        << board_text(after.board);
    // Two tiles: the 8 that moved and the one placed after the move.
    EXPECT_EQ(tile_count(after.board), 2);
}

INSTANTIATE_TEST_SUITE_P(Keys, ArrowKey,
                         ::testing::Values(ArrowCase{"Up", UP_KEY, 0, 1},
                                           ArrowCase{"Down", DOWN_KEY, 3, 1},
                                           ArrowCase{"Right", RIGHT_KEY, 1, 3},
                                           ArrowCase{"Left", LEFT_KEY, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Move, ThatChangesNothingStillPlacesATileAndScoresZero) {
    const std::string top_row = "2 4 8 16";
    // No tile in the top row can move up and no two neighbours are equal, so Up changes nothing,
    // yet the tile count still goes from 4 to 5.
    const SavedGame saved(top_row + " / _ _ _ _ / _ _ _ _ / _ _ _ _", 100);
    const Played game = play(saved.typing({UP_KEY}));
    ASSERT_EQ(game.transcript.screens.size(), 2u);
    const ShownBoard after = shown(game.transcript.screens[1]);
    EXPECT_EQ(after.move_points, 0);
    EXPECT_EQ(after.total_score, 100);
    EXPECT_EQ(board_text(after.board).substr(0, top_row.size()), top_row);
    EXPECT_EQ(tile_count(after.board), 5);
}

TEST(Move, ThatJoinsTilesScoresTheirSumAndAddsItToTheTotal) {
    // Left joins 2+2 into 4 and 4+4 into 8, giving 4 8 _ _ and 4 + 8 = 12 points, so the total
    // becomes 30 + 12 = 42.
    const SavedGame saved("2 2 4 4 / _ _ _ _ / _ _ _ _ / _ _ _ _", 30);
    const Played game = play(saved.typing({LEFT_KEY}));
    ASSERT_EQ(game.transcript.screens.size(), 2u);
    const ShownBoard after = shown(game.transcript.screens[1]);
    EXPECT_EQ(after.move_points, 12);
    EXPECT_EQ(after.total_score, 42);
    EXPECT_EQ(after.board[0], 4);
    EXPECT_EQ(after.board[1], 8);
}

TEST(Move, ThatLeavesOneEmptyCellFillsItAndPlayGoesOn) {
    // No row can slide right or join, so Right moves nothing and the only empty cell, index 12
    // (row 3, column 0), takes the new tile. The quit question after the next drawing shows that
    // the full board did not end the game.
    const SavedGame saved("2 4 8 16 / 4 8 16 32 / 8 16 32 64 / _ 128 256 512", 0);
    const Played game = play(saved.typing({RIGHT_KEY, ESC_KEY, "n\n"}));
    ASSERT_GE(game.transcript.screens.size(), 2u);
    const ShownBoard after = shown(game.transcript.screens[1]);
    EXPECT_EQ(tile_count(after.board), 16);
    EXPECT_TRUE(is_new_tile(after.board[12])) << board_text(after.board);
    EXPECT_EQ(game.transcript.screens[1].after, QUIT_QUESTION);
}

TEST(Move, OnAFullBoardThatJoinsPlacesATileAndPlayGoesOn) {
    // Right turns the top row 2 2 4 8 into _ 4 4 8 for 4 points; cell 0 empties and is the only
    // cell for the new tile.
    const SavedGame saved("2 2 4 8 / 4 8 16 32 / 8 16 32 64 / 16 128 256 512", 0);
    const Played game = play(saved.typing({RIGHT_KEY}));
    ASSERT_EQ(game.transcript.screens.size(), 2u);
    const ShownBoard after = shown(game.transcript.screens[1]);
    EXPECT_EQ(after.move_points, 4);
    EXPECT_EQ(tile_count(after.board), 16);
    EXPECT_TRUE(is_new_tile(after.board[0])) << board_text(after.board);
}

// Esc with any answer but yes: the next screen is the one before Esc.
class NoToQuit : public ::testing::TestWithParam<std::string> {};

TEST_P(NoToQuit, ResumesWithTheSameScreen) {
    // Left joins 2+2 for 4 points, so the total becomes 8 + 4 = 12; the redrawn screen after the
    // no answer must still show both figures.
    const SavedGame saved("2 2 _ _ / _ 4 _ _ / _ _ _ _ / _ _ _ _", 8);
    const Played game = play(saved.typing({LEFT_KEY, ESC_KEY, GetParam(), ESC_KEY, "s\n"}));
    const auto& screens = game.transcript.screens;
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(screens[1].after, QUIT_QUESTION);
    EXPECT_EQ(screens[2].drawing, screens[1].drawing);
    EXPECT_EQ(shown(screens[2]).move_points, 4);
    EXPECT_EQ(shown(screens[2]).total_score, 12);
}

// Anything but a yes counts as no, even a digit, a non-ASCII byte or Esc; in the last value the
// two blank lines give no answer and the n that follows does.
INSTANTIATE_TEST_SUITE_P(Answers, NoToQuit,
                         ::testing::Values("n\n", "N\n", "no\n", "  n\n", "x\n", "1\n", "\xf1\n",
                                           "\x1b\n", "\n\nn\n"));

class YesToQuit : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(YesToQuit, EndsTheGame) {
    std::vector<std::string> typing = {"n\n", ESC_KEY};
    typing.insert(typing.end(), GetParam().begin(), GetParam().end());
    // The Enter for the final wait; typing_left of 0 proves the wait used it.
    typing.push_back("\n");
    const Played game = play(typing);
    ASSERT_EQ(game.transcript.screens.size(), 1u);
    EXPECT_EQ(game.transcript.screens[0].after,
              std::string(QUIT_QUESTION) + QUIT + std::string(EXIT_PROMPT));
    EXPECT_EQ(game.console->typing_left(), 0u);
}

// Blank lines do not answer: the question waits, asked once, for a line
// with a non-blank character.
INSTANTIATE_TEST_SUITE_P(
    Answers, YesToQuit,
    ::testing::Values(std::vector<std::string>{"s\n"}, std::vector<std::string>{"S\n"},
                      std::vector<std::string>{"   s\n"}, std::vector<std::string>{"\tS\n"},
                      std::vector<std::string>{"si\n"}, std::vector<std::string>{"Salir ya\n"},
                      std::vector<std::string>{"\n", "\n", "s\n"},
                      std::vector<std::string>{"  \n", "\t\n", " S\n"}));

// Keys that are neither an arrow nor Esc: no redraw, no output; the Esc
// after them asks the quit question below the first and only drawing.
class IgnoredKey : public ::testing::TestWithParam<std::string> {};

TEST_P(IgnoredKey, ChangesNothing) {
    const Played game = play({"n\n", GetParam(), ESC_KEY, "s\n", "\n"});
    ASSERT_EQ(game.transcript.screens.size(), 1u);
    EXPECT_EQ(game.transcript.screens[0].after,
              std::string(QUIT_QUESTION) + QUIT + std::string(EXIT_PROMPT));
}

INSTANTIATE_TEST_SUITE_P(Keys, IgnoredKey,
                         ::testing::Values("H", "P", "M", "K", "a", "\r", std::string(1, '\0'),
                                           std::string("\0H", 2), "\xe0G", "\xe0\x1b", "\xe0\xe0",
                                           "HPMK"));

// How a game ends: the closing text below the last drawing, the final wait
// and a status of 0.
struct EndingCase {
    const char* name;
    // When empty, the game is started with a no answer; otherwise the board is loaded with a total
    // of 0.
    std::string board;  // empty for a new game
    std::vector<std::string> keys;
    std::size_t drawings;
    std::string after_last_drawing;
};

void PrintTo(const EndingCase& param, std::ostream* out) { *out << param.name; }

class Ending : public ::testing::TestWithParam<EndingCase> {};

TEST_P(Ending, ShowsItsClosingTextThenWaitsForEnter) {
    const EndingCase& ending = GetParam();
    std::vector<std::string> keys = ending.keys;
    keys.push_back("\n");  // the Enter of the final wait
    // Declared outside the branch so the saved file outlives the call to play that loads it.
    std::unique_ptr<SavedGame> saved;
    if (ending.board.empty()) {
        keys.insert(keys.begin(), "n\n");
    } else {
        saved = std::make_unique<SavedGame>(ending.board, 0);
        keys = saved->typing(keys);
    }
    const Played game = play(keys);
    ASSERT_EQ(game.transcript.screens.size(), ending.drawings);
    EXPECT_EQ(game.transcript.screens.back().after,
              ending.after_last_drawing + std::string(EXIT_PROMPT));
    EXPECT_EQ(game.console->typing_left(), 0u) << "the final wait took no fresh Enter";
}

// Full, with no two equal neighbours in any row or column, so no move can change it.
const std::string FULL_BOARD = "2 4 8 16 / 4 8 16 32 / 8 16 32 64 / 16 128 256 512";
// The full board with cell 12 emptied: Right changes nothing here, and the tile placed in that
// cell, a 2 or a 4, matches neither the 8 above it nor the 128 beside it.
const std::string ONE_EMPTY_CELL = "2 4 8 16 / 4 8 16 32 / 8 16 32 64 / _ 128 256 512";
const std::string QUESTION_THEN_NO_MOVES = std::string(QUIT_QUESTION) + NO_MOVES;

// On a board with no moves left, even a yes to the quit question ends with the no-moves text; 2048
// or any larger tile counts as a win, at load or after a move.
const EndingCase ending_cases[] = {
    {"QuitWithAnEmptyCell", "", {ESC_KEY, "s\n"}, 1, std::string(QUIT_QUESTION) + QUIT},
    {"QuitOnALoadedFullBoard", FULL_BOARD, {ESC_KEY, "s\n"}, 1, QUESTION_THEN_NO_MOVES},
    {"QuitAfterANewTileFilledTheLastCell",
     ONE_EMPTY_CELL,
     {RIGHT_KEY, ESC_KEY, "s\n"},
     2,
     QUESTION_THEN_NO_MOVES},
    // The board after the losing move is never drawn.
    {"MoveOnAFullBoardWithoutAJoin", FULL_BOARD, {LEFT_KEY}, 1, NO_MOVES},
    {"FullBoardAfterANewTileThenAMoveWithoutAJoin",
     ONE_EMPTY_CELL,
     {RIGHT_KEY, RIGHT_KEY},
     2,
     NO_MOVES},
    {"WinningMove", "1024 1024 _ _ / _ _ _ _ / _ _ _ _ / _ _ _ _", {LEFT_KEY}, 2, WON},
    {"WonAtLoadBeforeAnyKey", "2048 _ _ _ / _ _ _ _ / _ _ _ _ / _ _ _ _", {}, 1, WON},
    {"WonAtLoadWithALargerTile", "2 _ _ _ / _ 65536 _ _ / _ _ _ _ / _ _ _ _", {}, 1, WON},
};

INSTANTIATE_TEST_SUITE_P(Games, Ending, ::testing::ValuesIn(ending_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Win, DrawsTheBoardOnceMoreWithTheWinningMovesPointsAndTile) {
    const SavedGame saved("1024 1024 _ _ / _ _ _ _ / _ _ _ _ / _ _ _ _", 5000);
    // 1024+1024 makes 2048, worth 2048 points, and the total becomes 5000 + 2048 = 7048.
    const Played game = play(saved.typing({LEFT_KEY, "\n"}));
    ASSERT_EQ(game.transcript.screens.size(), 2u);
    const ShownBoard last = shown(game.transcript.screens[1]);
    EXPECT_EQ(last.move_points, 2048);
    EXPECT_EQ(last.total_score, 7048);
    EXPECT_EQ(last.board[0], 2048);
    EXPECT_EQ(tile_count(last.board), 2) << "the tile placed after the move is shown";
}

TEST(Win, AtLoadReadsNoKey) {
    const SavedGame saved("4096 _ _ _ / _ _ _ _ / _ _ _ _ / _ _ _ _", 77);
    // Were a key read, the Esc would ask the quit question.
    const Played game = play(saved.typing({ESC_KEY, "s\n"}));
    ASSERT_EQ(game.transcript.screens.size(), 1u);
    EXPECT_EQ(shown(game.transcript.screens[0]).total_score, 77);
    EXPECT_EQ(game.transcript.screens[0].after, WON + std::string(EXIT_PROMPT));
    EXPECT_EQ(game.console->typing_left(), 1u);
}

// The line end of the last answer is discarded, not taken as the Enter.
TEST(FinalWait, NeedsAFreshEnter) {
    // The "\n" chunk is the Enter of the final wait, so only "left over" is never read.
    const Played game = play({"n\n", ESC_KEY, "s\n", "\n", "left over\n"});
    EXPECT_EQ(game.console->typing_left(), 1u);
}

// Once input has ended a key counts as Esc, the quit question as yes, the
// start question as no, and the final wait ends at once.
struct ClosedInputCase {
    const char* name;
    std::vector<std::string> typing;
    std::size_t drawings;
};

void PrintTo(const ClosedInputCase& param, std::ostream* out) { *out << param.name; }

class ClosedInput : public ::testing::TestWithParam<ClosedInputCase> {};

TEST_P(ClosedInput, QuitsAtOnceWithStatusZero) {
    const Played game = play(GetParam().typing);
    ASSERT_EQ(game.transcript.screens.size(), GetParam().drawings);
    // However the input runs out, the last drawing is followed by the quit question, the quit text
    // and the final prompt.
    EXPECT_EQ(game.transcript.screens.back().after,
              std::string(QUIT_QUESTION) + QUIT + std::string(EXIT_PROMPT));
    EXPECT_TRUE(game.console->text().ends_with(EXIT_PROMPT));
}

INSTANTIATE_TEST_SUITE_P(
    Games, ClosedInput,
    ::testing::Values(ClosedInputCase{"AtTheStartQuestion", {}, 1},
                      ClosedInputCase{"AtTheFirstKey", {"n\n"}, 1},
                      ClosedInputCase{"AfterAMove", {"n\n", UP_KEY}, 2},
                      ClosedInputCase{"InsideAnArrowKey", {"n\n", "\xe0"}, 1},
                      ClosedInputCase{"AtTheQuitQuestion", {"n\n", ESC_KEY}, 1},
                      ClosedInputCase{"AfterBlankAnswerLines", {"n\n", ESC_KEY, "\n", "  \n"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClosedInput, AtTheStartQuestionStartsANewGame) {
    // With no typing at all the start question counts as no, so a fresh board with its two opening
    // tiles is drawn before the game quits.
    const Played game = play({});
    EXPECT_EQ(game.transcript.before_first_drawing, LOAD_QUESTION);
    ASSERT_FALSE(game.transcript.screens.empty());
    EXPECT_EQ(tile_count(shown(game.transcript.screens[0]).board), 2);
}

}  // namespace
}  // namespace fichas
