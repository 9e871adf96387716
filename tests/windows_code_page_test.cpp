// Which console code pages show the grid's bytes as they are, decided from
// the platform's own conversion tables, and the UTF-16 form the grid takes
// under the others.
#include <gtest/gtest.h>
#include <windows.h>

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

}  // namespace
}  // namespace fichas
