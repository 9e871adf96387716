// The saved games shipped in examples/ load as their names promise.
#include <gtest/gtest.h>

#include <string>

#include "board_notation.h"
#include "game_loop.h"
#include "game_texts.h"
#include "recording_console.h"
#include "savegame.h"

namespace fichas {
namespace {

using testing::board_text;
using testing::EXIT_PROMPT;
using testing::NO_MOVES_MESSAGE;
using testing::parse_board;
using testing::WIN_MESSAGE;

// The two-byte key sequence these scripted inputs send as one press of the left arrow.
const std::string LEFT_KEY = "\xE0K";

std::string example(const char* name) { return std::string(EXAMPLES_DIR) + "/" + name; }

struct ExampleCase {
    const char* file;
    const char* board;
    std::int32_t total;
};

void PrintTo(const ExampleCase& c, std::ostream* out) { *out << c.file; }

class Example : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(Example, LoadsItsBoardAndTotal) {
    // The only scripted input is the example's path followed by a newline, read as one line of
    // input.
    RecordingConsole console({example(GetParam().file) + "\n"});
    Board board{};
    // The board starts empty, the flag false and the total zero, so only a real load can satisfy
    // the checks below.
    board.fill(EMPTY_CELL);
    std::int32_t total = 0;
    bool loaded = false;

    load_game(console, board, loaded, total);

    ASSERT_TRUE(loaded);
    EXPECT_EQ(board_text(board), board_text(parse_board(GetParam().board)));
    EXPECT_EQ(total, GetParam().total);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Example,
    ::testing::Values(
        ExampleCase{"example.txt", "2 _ _ 4 / _ 8 _ _ / 16 _ 2 _ / _ _ _ 32", 164},
        ExampleCase{"one-move-to-win.txt", "1024 1024 8 4 / 2 16 _ _ / _ 4 _ _ / _ _ _ _", 20396},
        ExampleCase{"one-move-to-the-end.txt",
                    "2 4 8 16 / 32 64 128 256 / 2 4 8 16 / 32 64 128 256", 2932},
        ExampleCase{"mid-game.txt", "2 2 8 16 / 256 128 64 32 / 512 1024 2 4 / _ 4 4 _", 8292}));

// Plays the example with one press of the left arrow and returns the text
// shown after the last screen.
std::string ending_after_one_move(const char* file) {
    // Scripted inputs in order: the line "s", the example's path, one left-key press, then a bare
    // newline.
    RecordingConsole console({"s\n", example(file) + "\n", LEFT_KEY, "\n"});
    EXPECT_EQ(play_game(console, 1), 0);
    const std::string screen = console.screen();
    // Keeps what follows "Esc..." in the console's screen, skipping its 6 characters, so only the
    // end message and the exit prompt remain to compare.
    return screen.substr(screen.find("Esc...") + 6);
}

// One left press on this board must end in the win message, and play_game must return 0.
TEST(Example, OneMoveToWinIsWonWithTheLeftArrow) {
    EXPECT_EQ(ending_after_one_move("one-move-to-win.txt"),
              "\n" + std::string(WIN_MESSAGE) + "\n" + std::string(EXIT_PROMPT));
}

// Here the same press must leave no moves, so the no-moves message is shown instead.
TEST(Example, OneMoveToTheEndIsLostWithTheLeftArrow) {
    EXPECT_EQ(ending_after_one_move("one-move-to-the-end.txt"),
              "\n" + std::string(NO_MOVES_MESSAGE) + "\n" + std::string(EXIT_PROMPT));
}

}  // namespace
}  // namespace fichas
