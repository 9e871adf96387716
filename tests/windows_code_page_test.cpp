// The one code page 437 table that every backend draws with agrees with the
// platform's own conversion tables for code page 437, byte for byte; a
// typed name is taken in the console's input code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "code_page_437.h"
#include "windows_console.h"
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

// A typed name in the console's input code page, as its UTF-16 form names it.
struct TypedNameCase {
    const char* name;
    unsigned code_page;
    std::string typed;
    std::optional<std::string> utf8;  // nullopt: the bytes name no file
};

void PrintTo(const TypedNameCase& param, std::ostream* out) { *out << param.name; }

class TypedName : public ::testing::TestWithParam<TypedNameCase> {};

TEST_P(TypedName, IsConvertedFromItsCodePage) {
    const std::optional<std::wstring> name = utf16_of(GetParam().code_page, GetParam().typed);
    ASSERT_EQ(name.has_value(), GetParam().utf8.has_value());
    if (name) {
        EXPECT_EQ(testing::utf8_of(*name), *GetParam().utf8);
    }
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, TypedName,
    ::testing::Values(TypedNameCase{"EnyeIn437", 437, "partida_a\xA4o.txt", "partida_año.txt"},
                      TypedNameCase{"EnyeIn850", 850, "a\xA4o", "año"},
                      TypedNameCase{"EnyeIn1252", 1252, "a\xF1o", "año"},
                      TypedNameCase{"OmegaIn437", 437, "\xEA.txt", "Ω.txt"},
                      TypedNameCase{"CyrillicInUtf8", 65001, "\xD0\x96.txt", "Ж.txt"},
                      TypedNameCase{"CutUtf8", 65001, "a\xD0.txt", std::nullopt},
                      TypedNameCase{"Empty", 437, "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fichas
