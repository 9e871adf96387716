/*
 * Checks the key decoder one case at a time. Each case is a list of bursts: their bytes are fed
 * one by one, then any pause is passed to elapse, and the codes that come out must equal the
 * listed ones in order. Arrows come out as the prefix code followed by a scan code. Other
 * recognised sequences, Alt combinations and non-ASCII characters each come out as one unnamed
 * code. A lone Esc is told apart from the start of a sequence only by the key wait, and the last
 * tests cover time_left, finish and reset.
 */
#include "key_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace fichas {
namespace {

using namespace std::chrono_literals;

// Bytes that arrive together, then a pause with nothing arriving.
struct Burst {
    // Fed one byte at a time through feed, so a burst tests splitting only where a pause separates
    // two bursts.
    std::string bytes;
    std::chrono::milliseconds pause{0};
};

struct DecodingCase {
    const char* name;
    std::vector<Burst> bursts;
    std::vector<int> codes;
};

void PrintTo(const DecodingCase& param, std::ostream* out) { *out << param.name; }

// Collects codes in the order the decoder gives them, first from feed for each byte and then from
// elapse for the pause, so codes that a pause completes follow those the burst's own bytes
// produced.
std::vector<int> decode(KeyDecoder& decoder, const std::vector<Burst>& bursts) {
    std::vector<int> codes;
    for (const Burst& burst : bursts) {
        for (const char byte : burst.bytes) {
            for (const int code : decoder.feed(static_cast<std::uint8_t>(byte))) {
                codes.push_back(code);
            }
        }
        // A zero pause is not passed to elapse, so a sequence left unfinished at the end of the
        // last burst stays pending and adds no code, because finish is never called here.
        if (burst.pause > 0ms) {
            for (const int code : decoder.elapse(burst.pause)) {
                codes.push_back(code);
            }
        }
    }
    return codes;
}

// Short names keep the table readable; the scan codes appear as plain numbers: 72 up, 80 down, 77
// right, 75 left.
constexpr int ARROW = ARROW_PREFIX;
constexpr int NONE = UNNAMED_KEY_CODE;
constexpr auto WAIT = KeyDecoder::KEY_WAIT;
// ALMOST stops one millisecond short of the key wait, so pending bytes stay pending; WAIT reaches
// it exactly and completes them, as LoneEscAfterTheWait and EscStillPendingJustBeforeTheWait show
// side by side.
constexpr auto ALMOST = KeyDecoder::KEY_WAIT - 1ms;

class KeyDecoding : public testing::TestWithParam<DecodingCase> {};

TEST_P(KeyDecoding, GivesTheKeyCodes) {
    KeyDecoder decoder;
    EXPECT_EQ(decode(decoder, GetParam().bursts), GetParam().codes);
}

// The expected codes fix some cases that are easy to get wrong: two Esc bytes together followed by
// the wait give one 27 and three give two, HPMK without a prefix stay four letters, and a byte
// that interrupts a sequence ends it as one unnamed code before being decoded itself.
const DecodingCase decoding_cases[] = {
    // Arrows, in both cursor-key modes.
    {"UpArrow", {{"\x1b[A"}}, {ARROW, 72}},
    {"DownArrow", {{"\x1b[B"}}, {ARROW, 80}},
    {"RightArrow", {{"\x1b[C"}}, {ARROW, 77}},
    {"LeftArrow", {{"\x1b[D"}}, {ARROW, 75}},
    {"UpArrowApplicationMode", {{"\x1bOA"}}, {ARROW, 72}},
    {"DownArrowApplicationMode", {{"\x1bOB"}}, {ARROW, 80}},
    {"RightArrowApplicationMode", {{"\x1bOC"}}, {ARROW, 77}},
    {"LeftArrowApplicationMode", {{"\x1bOD"}}, {ARROW, 75}},
    {"ArrowsInARow", {{"\x1b[A\x1bOB\x1b[C"}}, {ARROW, 72, ARROW, 80, ARROW, 77}},
    {"ArrowSplitWithinTheWait", {{"\x1b", ALMOST}, {"[", ALMOST}, {"A"}}, {ARROW, 72}},
    {"ApplicationArrowSplit", {{"\x1b", ALMOST}, {"O", ALMOST}, {"D"}}, {ARROW, 75}},

    // Esc alone, told from the start of a sequence by the wait.
    {"LoneEscAfterTheWait", {{"\x1b", WAIT}}, {27}},
    {"EscWaitInTwoParts", {{"\x1b", 20ms}, {"", 20ms}}, {27}},
    {"EscStillPendingJustBeforeTheWait", {{"\x1b", ALMOST}}, {}},
    {"EscThenAKeyAfterTheWait", {{"\x1b", WAIT}, {"a"}}, {27, 'a'}},
    {"EscThenAnArrowAfterTheWait", {{"\x1b", WAIT}, {"\x1b[B"}}, {27, ARROW, 80}},
    {"EscPressedTwiceAtOnce", {{"\x1b\x1b", WAIT}}, {27}},
    {"EscPressedThreeTimesAtOnce", {{"\x1b\x1b\x1b", WAIT}}, {27, 27}},

    // Plain keys come as their byte; letters that share a scan code's value
    // are still letters, without the prefix.
    {"Letter", {{"x"}}, {'x'}},
    {"ScanCodeLetters", {{"HPMK"}}, {72, 80, 77, 75}},
    {"Enter", {{"\r"}}, {13}},
    {"Backspace", {{"\x7f"}}, {127}},

    // Other keys' sequences: consumed whole, one code without a name.
    {"F1ApplicationMode", {{"\x1bOP"}}, {NONE}},
    {"F5", {{"\x1b[15~"}}, {NONE}},
    {"F12", {{"\x1b[24~"}}, {NONE}},
    {"Home", {{"\x1b[H"}}, {NONE}},
    {"HomeVt", {{"\x1b[1~"}}, {NONE}},
    {"Delete", {{"\x1b[3~"}}, {NONE}},
    {"PageUp", {{"\x1b[5~"}}, {NONE}},
    {"ShiftTab", {{"\x1b[Z"}}, {NONE}},
    {"LinuxConsoleF1", {{"\x1b[[A"}}, {NONE}},
    {"OtherKeyThenArrow", {{"\x1b[6~\x1b[D"}}, {NONE, ARROW, 75}},

    // Arrows with Ctrl, Alt or Shift are other keys.
    {"CtrlUp", {{"\x1b[1;5A"}}, {NONE}},
    {"ShiftDown", {{"\x1b[1;2B"}}, {NONE}},
    {"AltRight", {{"\x1b[1;3C"}}, {NONE}},
    {"CtrlShiftLeft", {{"\x1b[1;6D"}}, {NONE}},
    {"AltUpAsEscPrefix", {{"\x1b\x1b[A"}}, {NONE}},
    {"AltUpApplicationModeAsEscPrefix", {{"\x1b\x1bOA"}}, {NONE}},
    {"CtrlUpOldApplicationMode", {{"\x1bO5A"}}, {NONE}},

    // Alt with a key, and characters beyond ASCII: one key each.
    {"AltLetter", {{"\x1bx"}}, {NONE}},
    {"AltNonAsciiLetter", {{"\x1b\xc3\xb1"}}, {NONE}},
    {"TwoByteCharacter", {{"\xc3\xb1"}}, {NONE}},
    {"ThreeByteCharacter", {{"\xe2\x82\xac"}}, {NONE}},
    {"FourByteCharacter", {{"\xf0\x9f\x98\x80"}}, {NONE}},
    {"CharacterSplitWithinTheWait", {{"\xe2", ALMOST}, {"\x82", ALMOST}, {"\xac"}}, {NONE}},
    // A Latin-1 terminal's a-grave is the byte of the arrow prefix: it must
    // never make the next key an arrow.
    {"LoneLeadByteAfterTheWait", {{"\xe0", WAIT}}, {NONE}},
    {"LeadByteThenLetter", {{"\xe0H"}}, {NONE, 'H'}},
    {"StrayContinuationByte", {{"\x80"}}, {NONE}},
    {"ByteThatNeverStartsACharacter", {{"\xff"}}, {NONE}},

    // Sequences cut short: the rest starts afresh.
    {"UnfinishedSequenceAfterTheWait", {{"\x1b[", WAIT}}, {NONE}},
    {"UnfinishedApplicationKeyAfterTheWait", {{"\x1bO", WAIT}}, {NONE}},
    {"UnfinishedParametersAfterTheWait", {{"\x1b[1;5", WAIT}}, {NONE}},
    {"SequenceCutByAControlByte", {{"\x1b[1\n"}}, {NONE, '\n'}},
    {"SequenceCutByAnArrow", {{"\x1b[1\x1b[A"}}, {NONE, ARROW, 72}},
    {"ApplicationKeyCutByAControlByte", {{"\x1bO\t"}}, {NONE, '\t'}},
};

// Each case is named after its name field, so a failure names the input that broke.
INSTANTIATE_TEST_SUITE_P(Bytes, KeyDecoding, testing::ValuesIn(decoding_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A finished arrow leaves no deadline, just as a plain letter does; only a sequence still open has
// one.
TEST(KeyDecoder, WaitsWithoutLimitBetweenKeys) {
    KeyDecoder decoder;
    EXPECT_EQ(decoder.time_left(), std::nullopt);
    decoder.feed('x');
    EXPECT_EQ(decoder.time_left(), std::nullopt);
    decoder.feed(0x1b);
    decoder.feed('[');
    decoder.feed('A');
    EXPECT_EQ(decoder.time_left(), std::nullopt);
}

// The wait restarts in full at each new byte: after 15 ms of the first wait has passed, the '['
// sets time_left back to KEY_WAIT, not to the 15 ms less that was left.
TEST(KeyDecoder, TimeLeftCountsFromTheLastByte) {
    KeyDecoder decoder;
    decoder.feed(0x1b);
    EXPECT_EQ(decoder.time_left(), KeyDecoder::KEY_WAIT);
    EXPECT_TRUE(decoder.elapse(15ms).empty());
    EXPECT_EQ(decoder.time_left(), KeyDecoder::KEY_WAIT - 15ms);
    decoder.feed('[');
    EXPECT_EQ(decoder.time_left(), KeyDecoder::KEY_WAIT);
}

// finish emits the pending Esc without waiting for the key wait and clears the deadline; a second
// finish then has nothing left and returns no codes.
TEST(KeyDecoder, FinishCompletesAPendingEscAtOnce) {
    KeyDecoder decoder;
    decoder.feed(0x1b);
    const KeyCodes codes = decoder.finish();
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], ESCAPE_CODE);
    EXPECT_EQ(decoder.time_left(), std::nullopt);
    EXPECT_TRUE(decoder.finish().empty());
}

// "\x1b[1" has begun a sequence without ending it, so finish turns all three bytes into one
// unnamed code rather than Esc followed by two letters.
TEST(KeyDecoder, FinishTurnsAPartialSequenceIntoOneUnnamedKey) {
    KeyDecoder decoder;
    decoder.feed(0x1b);
    decoder.feed('[');
    decoder.feed('1');
    const KeyCodes codes = decoder.finish();
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], UNNAMED_KEY_CODE);
}

// After reset the 'A' that would have ended an up arrow is a plain letter, code 65, because the
// Esc and '[' before it were dropped.
TEST(KeyDecoder, ResetForgetsAPartialSequence) {
    KeyDecoder decoder;
    decoder.feed(0x1b);
    decoder.feed('[');
    decoder.reset();
    EXPECT_EQ(decoder.time_left(), std::nullopt);
    const KeyCodes codes = decoder.feed('A');
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], 'A');
}

}  // namespace
}  // namespace fichas
