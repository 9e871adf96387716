#include "text_input.h"

#include <gtest/gtest.h>

#include "recording_console.h"

namespace fichas {
namespace {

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

TEST(ReadWord, StopsAtTheFirstBlankAndLeavesIt) {
    RecordingConsole console({"\n\t  partida uno.txt\r\n"});
    EXPECT_EQ(read_word(console), "partida");
    EXPECT_EQ(console.read_byte(), ' ');
    EXPECT_EQ(read_word(console), "uno.txt");
    EXPECT_EQ(console.read_byte(), '\r');
}

TEST(ReadWord, TakesBytesOfAnyValueAndLength) {
    const std::string long_name(10000, 'x');
    RecordingConsole console({long_name + "\xC3\xB1" + std::string(1, '\0') + "z"});
    EXPECT_EQ(read_word(console), long_name + "\xC3\xB1" + std::string(1, '\0') + "z");
}

TEST(ReadWord, IsEmptyWhenInputEndsFirst) {
    RecordingConsole console({" \n "});
    EXPECT_EQ(read_word(console), "");
}

TEST(ReadWord, EndsAtEndOfInput) {
    RecordingConsole console({"  nombre"});
    EXPECT_EQ(read_word(console), "nombre");
    EXPECT_EQ(console.read_byte(), END_OF_INPUT);
}

}  // namespace
}  // namespace fichas
