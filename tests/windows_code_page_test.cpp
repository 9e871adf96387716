// The one code page 437 table that every backend draws with agrees with the
// platform's own conversion tables for code page 437, byte for byte.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "code_page_437.h"
#include "windows_text.h"

namespace fichas {
namespace {

wchar_t platform_character(unsigned char byte) {
    const char as_char = static_cast<char>(byte);
    wchar_t character = 0;
    MultiByteToWideChar(437, 0, &as_char, 1, &character, 1);
    return character;
}

TEST(CodePage437, ShowsEveryByteAsWindowsDoes) {
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<unsigned char>(value);
        EXPECT_EQ(static_cast<wchar_t>(character_of_cp437(byte)), platform_character(byte))
            << "byte " << value;
    }
}

// Text typed as UTF-8 comes back as the code page's bytes, for every
// character of its upper half.
TEST(CodePage437, TakesBackEveryCharacterOfItsUpperHalf) {
    for (int value = 0x80; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        EXPECT_EQ(cp437_from_utf8(testing::utf8_of_code_page_437(byte)), byte) << "byte " << value;
    }
}

}  // namespace
}  // namespace fichas
