// Terminal output read back as text and control sequences.
#include "screen_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace fichas::testing {
namespace {

// A piece as a short word: T(text), C(parameters final) or X(parameters)
// for a sequence cut short.
std::string describe(const OutputPiece& piece) {
    switch (piece.kind) {
        case OutputPiece::Kind::text:
            return "T(" + std::string(piece.bytes) + ")";
        case OutputPiece::Kind::control:
            return "C(" + std::string(piece.parameters) + " " + piece.final_byte + ")";
        case OutputPiece::Kind::cut:
            return "X(" + std::string(piece.parameters) + ")";
    }
    return "?";
}

struct ReaderCase {
    const char* name;
    std::string_view output;
    std::vector<std::string> pieces;
    std::string visible;
};

class ScreenReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ScreenReader, SplitsTextFromControlSequences) {
    const ReaderCase& c = GetParam();
    std::vector<std::string> described;
    std::string joined;
    for (const OutputPiece& piece : read_output(c.output)) {
        described.push_back(describe(piece));
        joined += piece.bytes;
    }
    EXPECT_EQ(described, c.pieces);
    EXPECT_EQ(joined, c.output) << "every byte in exactly one piece";
    EXPECT_EQ(visible(c.output), c.visible);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ScreenReader,
    ::testing::Values(
        ReaderCase{"Empty", "", {}, ""},
        ReaderCase{"TextOnly", "Total: 12\r\n", {"T(Total: 12\r\n)"}, "Total: 12\r\n"},
        ReaderCase{"ColourBetweenText", "a\x1b[97;40mb", {"T(a)", "C(97;40 m)", "T(b)"}, "ab"},
        ReaderCase{
            "PrivateModes", "\x1b[?2026h\x1b[?25l\x1b[H", {"C(?2026 h)", "C(?25 l)", "C( H)"}, ""},
        // Esc without [ is no control sequence.
        ReaderCase{"LoneEsc", "\x1bs", {"T(\x1bs)"}, "\x1bs"},
        ReaderCase{"EscBeforeASequence", "\x1b\x1b[A", {"T(\x1b)", "C( A)"}, "\x1b"},
        // Another byte than a parameter or a final one ends a sequence
        // unfinished, and is read as what it is.
        ReaderCase{"CutByALineEnd", "\x1b[1\nx", {"X(1)", "T(\nx)"}, "\nx"},
        ReaderCase{"CutByAnotherSequence", "\x1b[1\x1b[K", {"X(1)", "C( K)"}, ""},
        ReaderCase{"CutByTheEnd", "ok\x1b[97;4", {"T(ok)", "X(97;4)"}, "ok"},
        ReaderCase{"BracketAtTheEnd", "\x1b[", {"X()"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenReader, VisibleLinesEndInAPlainLineFeed) {
    EXPECT_EQ(visible_lines("\x1b[Ha\x1b[K\r\nb\r\n"), "a\nb\n");
}

}  // namespace
}  // namespace fichas::testing
