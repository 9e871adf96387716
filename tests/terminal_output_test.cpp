// The bytes the frame builder makes, which are the same on every platform:
// colours, code page 437 glyphs, typed text, and frames.
#include "terminal_output.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "code_page_437.h"
#include "display.h"
#include "drawing_console.h"
#include "screen_golden.h"
#include "screen_reader.h"

namespace fichas {
namespace {

using namespace std::string_literals;

// Runs `steps` on a fresh TerminalOutput and returns everything it holds to send. Because it takes
// a plain function pointer, only lambdas without captures can be passed.
std::string sent_for(void (*steps)(TerminalOutput&)) {
    TerminalOutput output;
    steps(output);
    return output.pending();
}

// Counts matches that overlap, because each search restarts one byte after the previous match
// began. For example, "aa" in "aaa" counts 2.
std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// An attribute word and the SGR parameters expected after the "0;" reset. For 0x1F the whole
// expected output is "\x1b[0;97;44mx".
struct AttributeCase {
    Attribute word;
    std::string_view sgr;
};

class AttributeColours : public ::testing::TestWithParam<AttributeCase> {};

// The first colours sent reset whatever was in force, then name both text
// and background.
TEST_P(AttributeColours, BecomeOneSgrBeforeTheText) {
    TerminalOutput output;
    output.set_attribute(GetParam().word);
    output.write("x");
    EXPECT_EQ(output.pending(), "\x1b[0;" + std::string(GetParam().sgr) + "mx");
}

// Going by these cases, the low nibble picks the text colour and the next nibble the background.
// Within each nibble, bit 3 selects the bright range: 90s for text, 100s for background. For
// example, 0xAF is background 0xA, so green 42 becomes 102, under text 0xF, which is 97.
INSTANTIATE_TEST_SUITE_P(
    Words, AttributeColours,
    ::testing::Values(
        // Text colours on black, in the console's bit order blue 1, green 2, red 4.
        AttributeCase{0x00, "30;40"}, AttributeCase{0x01, "34;40"}, AttributeCase{0x02, "32;40"},
        AttributeCase{0x03, "36;40"}, AttributeCase{0x04, "31;40"}, AttributeCase{0x05, "35;40"},
        AttributeCase{0x06, "33;40"}, AttributeCase{0x07, "37;40"}, AttributeCase{0x08, "90;40"},
        AttributeCase{0x09, "94;40"}, AttributeCase{0x0A, "92;40"}, AttributeCase{0x0B, "96;40"},
        AttributeCase{0x0C, "91;40"}, AttributeCase{0x0D, "95;40"}, AttributeCase{0x0E, "93;40"},
        AttributeCase{0x0F, "97;40"},
        // Every background the cells use, under bright white text.
        AttributeCase{0x1F, "97;44"}, AttributeCase{0x2F, "97;42"}, AttributeCase{0x3F, "97;46"},
        AttributeCase{0x4F, "97;41"}, AttributeCase{0x5F, "97;45"}, AttributeCase{0x6F, "97;43"},
        AttributeCase{0x7F, "97;47"}, AttributeCase{0x8F, "97;100"}, AttributeCase{0x9F, "97;104"},
        AttributeCase{0xAF, "97;102"}, AttributeCase{0xBF, "97;106"}, AttributeCase{0xCF, "97;101"},
        AttributeCase{0xDF, "97;105"}, AttributeCase{0xEF, "97;103"}, AttributeCase{0xFF, "97;107"},
        // Above 0xFF: black on bright white, whatever the low bits say.
        AttributeCase{0x100, "30;107"}, AttributeCase{0x10F, "30;107"},
        AttributeCase{0x1EF, "30;107"}, AttributeCase{0xFFFF, "30;107"}));

// One code page 437 byte and the UTF-8 bytes it should become on the terminal.
struct GlyphCase {
    char cp437;
    std::string_view utf8;
};

class GlyphBytes : public ::testing::TestWithParam<GlyphCase> {};

// No attribute was set, so the expected bytes are the glyph alone, with no SGR before it.
TEST_P(GlyphBytes, BecomeTheirBoxDrawingCharacter) {
    TerminalOutput output;
    output.write(std::string(1, GetParam().cp437));
    EXPECT_EQ(output.pending(), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Grid, GlyphBytes,
                         ::testing::Values(GlyphCase{'\xDA', "\xE2\x94\x8C"},    // ┌ U+250C
                                           GlyphCase{'\xC2', "\xE2\x94\xAC"},    // ┬ U+252C
                                           GlyphCase{'\xBF', "\xE2\x94\x90"},    // ┐ U+2510
                                           GlyphCase{'\xC3', "\xE2\x94\x9C"},    // ├ U+251C
                                           GlyphCase{'\xC5', "\xE2\x94\xBC"},    // ┼ U+253C
                                           GlyphCase{'\xB4', "\xE2\x94\xA4"},    // ┤ U+2524
                                           GlyphCase{'\xC0', "\xE2\x94\x94"},    // └ U+2514
                                           GlyphCase{'\xC1', "\xE2\x94\xB4"},    // ┴ U+2534
                                           GlyphCase{'\xD9', "\xE2\x94\x98"},    // ┘ U+2518
                                           GlyphCase{'\xC4', "\xE2\x94\x80"},    // ─ U+2500
                                           GlyphCase{'\xB3', "\xE2\x94\x82"}));  // │ U+2502

// The name is used for the test's name and, through PrintTo, for its printout, so raw bytes never
// reach the test log.
struct TypedCase {
    const char* name;
    std::string_view utf8;
    std::string_view cp437;
};

void PrintTo(const TypedCase& param, std::ostream* out) { *out << param.name; }

class TypedText : public ::testing::TestWithParam<TypedCase> {};

// Written back through the output, typed text shows as it was typed.
TEST_P(TypedText, BecomesTheCodePagesBytes) {
    const std::string cp437 = cp437_from_utf8(GetParam().utf8);
    EXPECT_EQ(cp437, GetParam().cp437);
    if (GetParam().cp437.find('?') == std::string_view::npos) {
        TerminalOutput output;
        output.write(cp437);
        EXPECT_EQ(output.pending(), GetParam().utf8);
    }
}

INSTANTIATE_TEST_SUITE_P(Typed, TypedText,
                         ::testing::Values(TypedCase{"Ascii", "partida.txt", "partida.txt"},
                                           TypedCase{"SpanishLetters", "año_ÑÜ¿¡áéíóú",
                                                     "a\xA4o_\xA5\x9A\xA8\xAD\xA0\x82\xA1\xA2\xA3"},
                                           TypedCase{"NotInTheCodePage", "€Á", "??"},
                                           TypedCase{"FourBytes",
                                                     "\xF0\x9F\x8E\xB2"
                                                     "x",
                                                     "?x"},
                                           TypedCase{"CutShort", "a\xC3", "a?"},
                                           TypedCase{"StrayContinuation",
                                                     "\x80"
                                                     "a",
                                                     "?a"},
                                           TypedCase{"OverlongEsc", "\xC0\x9B[41m", "??[41m"},
                                           TypedCase{"OverlongSlash", "\xE0\x80\xAF", "???"},
                                           TypedCase{"Surrogate", "\xED\xA0\x80", "???"}),
                         [](const auto& info) { return std::string(info.param.name); });

// `column` is where the typed text starts on its line. It decides where the first tab stop falls.
struct EchoCase {
    const char* name;
    std::size_t column;
    std::string_view typed;
    std::string_view shown;
};

void PrintTo(const EchoCase& param, std::ostream* out) { *out << param.name; }

class TypedEcho : public ::testing::TestWithParam<EchoCase> {};

TEST_P(TypedEcho, ShowsAsTheTerminalEchoedIt) {
    // From these cases, control bytes show in caret form (Esc as ^[, Del as ^?, carriage return as
    // ^M). A tab fills with blanks to the next multiple of 8, and a newline restarts the count at
    // 0. The result is in code page bytes.
    EXPECT_EQ(echo_as_shown(GetParam().typed, GetParam().column), GetParam().shown);
}

// In TabFromTheQuestion, starting at 34 the tab runs to 40, giving six blanks. In
// TabAfterACaretForm, "^[" from column 5 reaches 7, so the tab adds one blank. In
// TabsAfterALineEnd, after the newline the first tab gives 8 blanks, then "b" ends at 9 and the
// next tab adds 7.
INSTANTIATE_TEST_SUITE_P(Typed, TypedEcho,
                         ::testing::Values(EchoCase{"PlainLine", 34, "s\n", "s\n"},
                                           EchoCase{"Esc", 0, "a\x1b[41mb", "a^[[41mb"},
                                           EchoCase{"CtrlAAndDel", 0, "\x01\x7f", "^A^?"},
                                           EchoCase{"TabFromTheQuestion", 34, "\tx", "      x"},
                                           EchoCase{"TabOnAStop", 8, "\tx", "        x"},
                                           EchoCase{"TabAfterACaretForm", 5, "\x1b\tx", "^[ x"},
                                           EchoCase{"TabsAfterALineEnd", 3, "a\n\tb\tc",
                                                    "a\n        b       c"},
                                           EchoCase{"CarriageReturn", 0, "a\rb", "a^Mb"},
                                           EchoCase{"SpanishLetter", 0, "ñ\t", "\xA4       "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalOutput, PassesAsciiThroughAndErasesTheRestOfEachLine) {
    TerminalOutput output;
    output.write("Total: 12\nUsa las teclas");
    // Each newline is preceded by an erase to the end of the line. The text after the last newline
    // gets no erase, since no line end was written.
    EXPECT_EQ(output.pending(), "Total: 12\x1b[K\nUsa las teclas");
}

TEST(TerminalOutput, LeavesTheTerminalsColoursUntilAnAttributeIsSet) {
    EXPECT_EQ(sent_for([](TerminalOutput& o) { o.write("Quieres cargar? "); }), "Quieres cargar? ");
}

TEST(TerminalOutput, SendsOnlyTheColourThatChanges) {
    // After the first full reset, each change sends only the parameters that differ. 0x0F to 0x1F
    // changes only the background (44). 0x1F to 0x17 changes only the text (37). 0x17 to 0x2E
    // changes both (93;42). Setting the attribute already in force sends nothing.
    EXPECT_EQ(sent_for([](TerminalOutput& o) {
                  o.set_attribute(0x0F);
                  o.write("a");
                  o.set_attribute(0x0F);
                  o.write("b");
                  o.set_attribute(0x1F);
                  o.write("c");
                  o.set_attribute(0x17);
                  o.write("d");
                  o.set_attribute(0x2E);
                  o.write("e");
              }),
              "\x1b[0;97;40ma"
              "b"
              "\x1b[44mc"
              "\x1b[37md"
              "\x1b[93;42me"s);
}

// A tile beyond the palette on the normal colours is those colours swapped:
// reverse video, then its end with whatever else changes.
TEST(TerminalOutput, SwapsTheColoursInForceWithReverseVideo) {
    // 97 on 40 swapped is black on bright white, which is what 0x10F names, so 7 (reverse video)
    // covers it. Going back to 0x0F needs only 27. Moving from reverse to 0x1F ends the reverse
    // and sets the background in one sequence. For 0x100 after 97;44, the colours in force are not
    // 97;40, so reverse doesn't fit and 30;107 is sent instead.
    EXPECT_EQ(sent_for([](TerminalOutput& o) {
                  o.set_attribute(0x0F);
                  o.write("|");
                  o.set_attribute(0x10F);
                  o.write(" 65536 ");
                  o.set_attribute(0x0F);
                  o.write("|");
                  o.set_attribute(0x1EF);
                  o.write("a");
                  o.set_attribute(0x1F);
                  o.write("b");
                  o.set_attribute(0x100);
                  o.write("c");
              }),
              "\x1b[0;97;40m|"
              "\x1b[7m 65536 "
              "\x1b[27m|"
              "\x1b[7ma"
              "\x1b[27;44mb"
              "\x1b[30;107mc"s);
}

TEST(TerminalOutput, SendsNothingForAChangeUndoneBeforeAnyText) {
    // An attribute is sent only when text follows it. So the 0x4F set between two 0x0F calls, with
    // nothing written in it, never reaches the output.
    EXPECT_EQ(sent_for([](TerminalOutput& o) {
                  o.set_attribute(0x0F);
                  o.write("|");
                  o.set_attribute(0x0F);  // an empty cell's inside
                  o.write("      ");
                  o.set_attribute(0x0F);
                  o.set_attribute(0x4F);  // nothing written in it
                  o.set_attribute(0x0F);
                  o.write("|");
              }),
              "\x1b[0;97;40m|      |");
}

TEST(TerminalOutput, SetsTheColoursBeforeErasingSoTheErasePaintsInThem) {
    // The erase paints with the colours in force, so the SGR must come before it, or the rest of
    // the line keeps the old background.
    EXPECT_EQ(sent_for([](TerminalOutput& o) {
                  o.set_attribute(0x1F);
                  o.write("\n");
              }),
              "\x1b[0;97;44m\x1b[K\n");
}

// A clear draws the next frame over the old one from the top-left corner,
// inside synchronized output and with the cursor hidden; the end of the
// frame, when it is sent, erases what is left below it.
TEST(TerminalOutput, FramesADrawingBetweenClearAndFlush) {
    TerminalOutput output;
    output.write("before\n");
    // Without a clear, take_frame returns the plain text, with no frame sequences around it.
    EXPECT_EQ(output.take_frame(), "before\x1b[K\n");

    output.clear();
    output.write("a");
    output.clear();  // drawn again before anything was sent: the first never shows
    output.set_attribute(0x0F);
    output.write("b\n");
    // In order: begin synchronized output, hide the cursor, home, the drawing, erase below, show
    // the cursor, end synchronized output.
    EXPECT_EQ(output.take_frame(),
              "\x1b[?2026h\x1b[?25l\x1b[H\x1b[0;97;40mb\x1b[K\n\x1b[J\x1b[?25h\x1b[?2026l");
}

// The echo of what the player types shows in the colours set last.
TEST(TerminalOutput, SendsAColourSetLastWhenFlushing) {
    TerminalOutput output;
    output.set_attribute(0x0F);
    // A frame with no text still carries the pending attribute, so later echoed input takes its
    // colours.
    EXPECT_EQ(output.take_frame(), "\x1b[0;97;40m");
}

// Five cells with a colour, each on three lines, and the normal colour
// once at the start: every other attribute change of the drawing keeps the
// colour and costs nothing.
TEST(TerminalOutput, SendsTheWorkedExamplesColoursOnlyWhereTheyChange) {
    testing::DrawingConsole console;
    const auto& example = testing::WORKED_EXAMPLE;
    draw_board(console, example.board, example.move_points, example.total_score);
    // The frame is taken from the drawing console's own output, after draw_board fills it.
    const std::string frame = console.output().take_frame();

    std::size_t sgr_count = 0;
    std::string_view previous_sgr;
    // Each SGR is compared only with the SGR before it, and the text in between is skipped. A
    // failure therefore means an attribute was re-sent while already in force.
    for (const testing::OutputPiece& piece : testing::read_output(frame)) {
        if (piece.kind == testing::OutputPiece::Kind::control && piece.final_byte == 'm') {
            ++sgr_count;
            EXPECT_NE(piece.bytes, previous_sgr) << "repeated as colour " << sgr_count;
            previous_sgr = piece.bytes;
        }
    }
    // 31 is the one opening reset, plus five coloured cells times three lines (15 switches into a
    // colour), plus 15 switches back to black (40). The 44 and 106 cells account for 3 each. The
    // remaining 9 belong to the other three cells.
    EXPECT_EQ(sgr_count, 31U);
    EXPECT_EQ(count_of(frame, "\x1b[0;97;40m"), 1U);
    EXPECT_EQ(count_of(frame, "\x1b[44m"), 3U);
    EXPECT_EQ(count_of(frame, "\x1b[106m"), 3U);
    EXPECT_EQ(count_of(frame, "\x1b[40m"), 15U);
    // One erase-and-newline for each of the drawing's 21 lines.
    EXPECT_EQ(count_of(frame, "\x1b[K\n"), 21U);
}

}  // namespace
}  // namespace fichas
