// Arbitrary file contents for the saved-game loader. Besides running it
// under the sanitizers, each input is read a second time by a plain reader
// over the bytes (decoded first when a byte-order mark starts them), and the
// loader's result must match what that reader finds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../temporary_directory.h"
#include "recording_console.h"
#include "savegame.h"

namespace {

using fichas::Board;

// The values the fields hold before the call; the loader must leave the
// ones it takes nothing for as they are.
constexpr std::int32_t BEFORE = 77;

constexpr std::size_t FIELDS = 1 + fichas::BOARD_SIZE * fichas::BOARD_SIZE + 1;

bool is_blank(char byte) {
    return std::string_view(" \t\n\v\f\r").find(byte) != std::string_view::npos;
}

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

// The next number at `at`: blanks, an optional sign, decimal digits, within
// 32 bits. Nothing when there is no digit or the value is out of range.
std::optional<std::int32_t> next_number(std::string_view text, std::size_t& at) {
    while (at < text.size() && is_blank(text[at])) {
        ++at;
    }
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    if (at == text.size() || !is_digit(text[at])) {
        return std::nullopt;
    }
    constexpr std::int64_t beyond_range = std::int64_t{1} << 32;
    std::int64_t magnitude = 0;
    for (; at < text.size() && is_digit(text[at]); ++at) {
        magnitude = std::min(magnitude * 10 + (text[at] - '0'), beyond_range);
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// The numbers at the start of `text`, up to the first that cannot be read.
std::vector<std::int32_t> leading_numbers(std::string_view text) {
    std::vector<std::int32_t> numbers;
    std::size_t at = 0;
    while (numbers.size() < FIELDS) {
        const auto number = next_number(text, at);
        if (!number) {
            break;
        }
        numbers.push_back(*number);
    }
    return numbers;
}

// The UTF-16 code units after the two bytes of the mark, each as its ASCII byte, or as 0x80 when it
// is none; a last odd byte is 0x80 too.
std::string ascii_of_utf16(std::string_view units, bool big_endian) {
    std::string text;
    for (std::size_t at = 2; at < units.size(); at += 2) {
        if (at + 1 == units.size()) {
            text += '\x80';
            break;
        }
        const auto high = static_cast<unsigned char>(units[big_endian ? at : at + 1]);
        const auto low = static_cast<unsigned char>(units[big_endian ? at + 1 : at]);
        text += high == 0 && low < 0x80 ? static_cast<char>(low) : '\x80';
    }
    return text;
}

// The text the numbers are read from: the file without its byte-order mark.
std::string text_of(std::string_view contents) {
    if (contents.starts_with("\xEF\xBB\xBF")) {
        return std::string(contents.substr(3));
    }
    if (contents.starts_with("\xFF\xFE")) {
        return ascii_of_utf16(contents, false);
    }
    if (contents.starts_with("\xFE\xFF")) {
        return ascii_of_utf16(contents, true);
    }
    return std::string(contents);
}

struct Game {
    bool loaded = false;
    Board board{};
    std::int32_t total = BEFORE;
};

Game expected_game(std::string_view contents) {
    Game game;
    game.board.fill(BEFORE);
    const auto numbers = leading_numbers(contents);
    if (numbers.empty() || numbers[0] != fichas::BOARD_SIZE) {
        return game;
    }
    game.loaded = true;
    for (std::size_t i = 1; i < numbers.size() && i <= game.board.size(); ++i) {
        game.board[i - 1] = numbers[i];
    }
    if (numbers.size() == FIELDS) {
        game.total = numbers.back();
    }
    return game;
}

Game loaded_game(const std::string& path) {
    fichas::RecordingConsole console({path + "\n"});
    Game game;
    game.board.fill(BEFORE);
    fichas::load_game(console, game.board, game.loaded, game.total);
    return game;
}

void report_mismatch(const Game& expected, const Game& actual) {
    std::fprintf(stderr, "loaded %d, expected %d; total %d, expected %d; cells:", actual.loaded,
                 expected.loaded, actual.total, expected.total);
    for (std::size_t i = 0; i < actual.board.size(); ++i) {
        std::fprintf(stderr, " %d/%d", actual.board[i], expected.board[i]);
    }
    std::fprintf(stderr, "\n");
}

// Every input is written to a file: in memory where the system offers a
// place for it, which makes the run several times faster than on disk.
std::filesystem::path file_directory_parent() {
    std::error_code ignored;
    const std::filesystem::path shared_memory = "/dev/shm";
    return std::filesystem::is_directory(shared_memory, ignored)
               ? shared_memory
               : std::filesystem::temp_directory_path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fichas::testing::TemporaryDirectory directory(file_directory_parent());
    const std::string_view contents(reinterpret_cast<const char*>(data), size);
    const std::string path = directory.write_file("partida.txt", contents);

    const Game actual = loaded_game(path);
    const Game expected = expected_game(text_of(contents));
    if (actual.loaded != expected.loaded || actual.board != expected.board ||
        actual.total != expected.total) {
        report_mismatch(expected, actual);
        std::abort();
    }
    return 0;
}
