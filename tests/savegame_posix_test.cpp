// The loader against what only POSIX systems show: file modes, the name
// length limit and the descriptor table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "board_notation.h"
#include "recording_console.h"
#include "saved_game_files.h"
#include "savegame.h"
#include "temporary_directory.h"

namespace fichas {
namespace {

using testing::board_text;
using testing::TemporaryDirectory;
using testing::WORKED_EXAMPLE_FILE;

// The worked example in board notation, the text board_text gives after a full load; each test
// here compares its result with this.
constexpr std::string_view EXAMPLE_BOARD = "2 _ _ 4 / _ 8 _ _ / 16 _ 2 _ / _ _ _ 32";

struct Loaded {
    bool loaded;
    std::string board;
    std::int32_t total;
};

// Types `path` at the loader's prompt, starting from an empty board.
Loaded load_path(const std::string& path) {
    // The console's only typing is the path and its line end, so the loader meets nothing else at
    // its prompt.
    RecordingConsole console({path + "\n"});
    Board board;
    // An empty board and a zero total are where the game loop starts, so a refused load shows as
    // this same state.
    board.fill(EMPTY_CELL);
    bool loaded = false;
    std::int32_t total = 0;
    load_game(console, board, loaded, total);
    return {loaded, board_text(board), total};
}

class LoadGamePosix : public ::testing::Test {
protected:
    TemporaryDirectory directory_;
};

TEST_F(LoadGamePosix, TheFileIsOnlyRead) {
    const std::string path = directory_.write_file("partida.txt", WORKED_EXAMPLE_FILE);
    // Mode 0444 makes the file read-only, so the load works only if the loader opens it for
    // reading alone; the bytes read back afterwards must be exactly those written.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const Loaded result = load_path(path);
    EXPECT_TRUE(result.loaded);
    EXPECT_EQ(result.board, EXAMPLE_BOARD);

    std::ifstream file(path, std::ios::binary);
    const std::string after{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(after, WORKED_EXAMPLE_FILE);
}

// The lowest free descriptor is the same before and after: nothing stays open.
TEST_F(LoadGamePosix, ClosesTheFileOnEveryPath) {
    const std::string good = directory_.write_file("buena.txt", WORKED_EXAMPLE_FILE);
    const std::string refused = directory_.write_file("mala.txt", "5 2 2");
    const std::string short_file = directory_.write_file("corta.txt", "4 2 2");
    // POSIX open returns the lowest free descriptor, so opening and closing /dev/null samples that
    // number without holding it.
    const int lowest_free_before = open("/dev/null", O_RDONLY);
    ASSERT_GE(lowest_free_before, 0);
    close(lowest_free_before);

    // The paths cover a full load, a side the loader refuses, a file that ends early, and a
    // directory, which cannot be loaded.
    for (const std::string& path : {good, refused, short_file, directory_.path()}) {
        load_path(path);
    }

    const int lowest_free_after = open("/dev/null", O_RDONLY);
    close(lowest_free_after);
    EXPECT_EQ(lowest_free_after, lowest_free_before);
}

TEST_F(LoadGamePosix, TakesTheLongestNameTheSystemAllows) {
    // pathconf gives the longest name one component may have in that directory; a name of exactly
    // that many characters must still load.
    const auto longest =
        static_cast<std::size_t>(pathconf(directory_.path().c_str(), _PC_NAME_MAX));
    const std::string path = directory_.write_file(std::string(longest, 'n'), WORKED_EXAMPLE_FILE);
    const Loaded result = load_path(path);
    EXPECT_TRUE(result.loaded);
    EXPECT_EQ(result.board, EXAMPLE_BOARD);
    EXPECT_EQ(result.total, 164);
}

// The name's length is bounded by the longest path the system opens, not
// less: a path padded with "./" to exactly that length still loads.
TEST_F(LoadGamePosix, TakesAPathOfTheLongestLengthTheSystemOpens) {
    directory_.write_file("partida.txt", WORKED_EXAMPLE_FILE);
    // The limit from pathconf counts the terminating NUL, so the longest path as characters is one
    // less.
    const auto longest = static_cast<std::size_t>(pathconf("/", _PC_PATH_MAX)) - 1;
    const std::string start = std::string(directory_.path()) + "/";
    const std::string_view name = "partida.txt";
    // Worked: with longest 4095, a start of 20 characters and the 11 of the name, padding is 4064,
    // which is 2032 "./" steps and no extra slash; an odd padding adds one "/", since repeated
    // slashes name the same directory.
    const std::size_t padding = longest - start.size() - name.size();
    std::string path = start;
    for (std::size_t step = 0; step < padding / 2; ++step) {
        path += "./";
    }
    path += std::string(padding % 2, '/');
    path += name;
    ASSERT_EQ(path.size(), longest);
    const Loaded result = load_path(path);
    EXPECT_TRUE(result.loaded);
    EXPECT_EQ(result.total, 164);
}

TEST_F(LoadGamePosix, RefusesAFileWithoutReadAccess) {
    // Root reads a file whatever its mode, so this file would load and the refusal could not be
    // seen.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    const std::string path = directory_.write_file("partida.txt", WORKED_EXAMPLE_FILE);
    ASSERT_EQ(chmod(path.c_str(), 0200), 0);
    const Loaded result = load_path(path);
    // A refused load writes nothing, so load_path's starting board and zero total come back
    // unchanged.
    EXPECT_FALSE(result.loaded);
    EXPECT_EQ(result.board, "_ _ _ _ / _ _ _ _ / _ _ _ _ / _ _ _ _");
    EXPECT_EQ(result.total, 0);
}

}  // namespace
}  // namespace fichas
