// Which console code pages show the grid's bytes as they are, decided from
// the platform's own conversion tables, and the UTF-16 form the grid takes
// under the others.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "screen_golden.h"
#include "windows_console.h"

namespace fichas {
namespace {

std::string grid_bytes() {
    std::string bytes;
    for (const auto& glyph : testing::BOX_GLYPHS) {
        bytes += glyph.cp437;
    }
    return bytes;
}

std::string utf8_of(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

struct CodePageCase {
    const char* name;
    unsigned code_page;
    bool grid_passes;
};

void PrintTo(const CodePageCase& param, std::ostream* out) { *out << param.name; }

class ConsoleCodePage : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(ConsoleCodePage, PassesTheGridBytesOnlyWhereTheyShowAsBoxCharacters) {
    EXPECT_EQ(shows_as_code_page_437(GetParam().code_page, grid_bytes()), GetParam().grid_passes);
    EXPECT_TRUE(shows_as_code_page_437(GetParam().code_page, "    12         Total:   1236\r\n"));
}

INSTANTIATE_TEST_SUITE_P(CodePages, ConsoleCodePage,
                         ::testing::Values(CodePageCase{"Oem437", 437, true},
                                           CodePageCase{"Oem850", 850, true},
                                           CodePageCase{"Ansi1252", 1252, false},
                                           CodePageCase{"Utf8", 65001, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// 850 differs from 437 elsewhere: only the bytes written count.
TEST(ConsoleCodePage, JudgesOnlyTheBytesWritten) {
    EXPECT_FALSE(shows_as_code_page_437(850, "\x9B"));  // 437's cent sign, 850's o with stroke
    EXPECT_TRUE(shows_as_code_page_437(850, "\xB3\xC4"));
}

TEST(ConsoleCodePage, GivesTheGridAsItsBoxCharactersInUtf16) {
    std::string expected;
    for (const auto& glyph : testing::BOX_GLYPHS) {
        expected += glyph.shown;
    }
    EXPECT_EQ(utf8_of(utf16_of_code_page_437(grid_bytes())), expected);
    EXPECT_EQ(utf8_of(utf16_of_code_page_437("\xB3    2 \xB3\r\n")), "│    2 │\r\n");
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
        EXPECT_EQ(utf8_of(*name), *GetParam().utf8);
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
