/*
 * Tests two readers over a RecordingConsole built from a list of input pieces. read_nonblank skips
 * blanks and returns the next byte, or END_OF_INPUT. read_word skips blanks, then collects bytes
 * up to the next blank, which it leaves unread. With a limit, it returns no word when the word is
 * longer, and still consumes that word.
 */
#include "text_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "recording_console.h"

namespace fichas {
namespace {

// A word of any length is kept.
constexpr std::size_t ANY_LENGTH = std::string::npos;

// The blanks run across all three pieces, so skipping goes on from one piece to the next. After
// 'N' only "\n" is left, hence END_OF_INPUT.
TEST(ReadNonblank, SkipsEveryBlankOfTheClassicLocale) {
    RecordingConsole console({" \t\r\n\v\f", "\n", "  sN\n"});
    EXPECT_EQ(read_nonblank(console), 's');
    EXPECT_EQ(read_nonblank(console), 'N');
    EXPECT_EQ(read_nonblank(console), END_OF_INPUT);
}

TEST(ReadNonblank, EndsWithInput) {
    RecordingConsole console({"   \n"});
    EXPECT_EQ(read_nonblank(console), END_OF_INPUT);
}

// The byte read after each word shows the blank is left unread. So the "\r" of a "\r\n" line end
// never becomes part of a word.
TEST(ReadWord, StopsAtTheFirstBlankAndLeavesIt) {
    RecordingConsole console({"\n\t  partida uno.txt\r\n"});
    EXPECT_EQ(read_word(console, ANY_LENGTH), "partida");
    EXPECT_EQ(console.read_byte(), ' ');
    EXPECT_EQ(read_word(console, ANY_LENGTH), "uno.txt");
    EXPECT_EQ(console.read_byte(), '\r');
}

// Bytes above 127 and a zero byte count as word bytes, neither blanks nor an end.
TEST(ReadWord, TakesBytesOfAnyValueAndLength) {
    const std::string long_name(10000, 'x');
    RecordingConsole console({long_name + "\xC3\xB1" + std::string(1, '\0') + "z"});
    EXPECT_EQ(read_word(console, ANY_LENGTH), long_name + "\xC3\xB1" + std::string(1, '\0') + "z");
}

struct BoundedWordCase {
    const char* name;
    std::string typed;
    std::optional<std::string> word;
    std::string left_unread;
};

void PrintTo(const BoundedWordCase& param, std::ostream* out) { *out << param.name; }

class ReadWordOfAtMostFive : public ::testing::TestWithParam<BoundedWordCase> {};

TEST_P(ReadWordOfAtMostFive, KeepsNoMoreThanFiveBytes) {
    RecordingConsole console({GetParam().typed});
    EXPECT_EQ(read_word(console, 5), GetParam().word);
    std::string rest;
    for (int byte = console.read_byte(); byte != END_OF_INPUT; byte = console.read_byte()) {
        rest.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(rest, GetParam().left_unread);
}

// "abcdef\nnext" is six bytes, one over five. No word comes back, yet all six bytes are consumed
// and "\nnext" stays, so an overlong word is skipped whole rather than split.
INSTANTIATE_TEST_SUITE_P(
    Words, ReadWordOfAtMostFive,
    ::testing::Values(
        BoundedWordCase{"Shorter", "  abc de\n", "abc", " de\n"},
        BoundedWordCase{"ExactlyFive", "abcde\n", "abcde", "\n"},
        BoundedWordCase{"OneTooMany", "abcdef\nnext", std::nullopt, "\nnext"},
        BoundedWordCase{"FarTooLong", std::string(100000, 'x') + " y", std::nullopt, " y"},
        BoundedWordCase{"TooLongToEndOfInput", std::string(100, 'x'), std::nullopt, ""},
        BoundedWordCase{"NoWord", " \n\t", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Only blanks before the input ends gives an empty word, not nullopt.
TEST(ReadWord, IsEmptyWhenInputEndsFirst) {
    RecordingConsole console({" \n "});
    EXPECT_EQ(read_word(console, ANY_LENGTH), "");
}

TEST(ReadWord, EndsAtEndOfInput) {
    RecordingConsole console({"  nombre"});
    EXPECT_EQ(read_word(console, ANY_LENGTH), "nombre");
    EXPECT_EQ(console.read_byte(), END_OF_INPUT);
}

}  // namespace
}  // namespace fichas
