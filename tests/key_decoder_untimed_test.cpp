// Keys from a pipe or a file, which nobody types: nothing is told by time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "key_decoder.h"

namespace fichas {
namespace {

using namespace std::chrono_literals;

constexpr int ARROW = ARROW_PREFIX;
constexpr int NONE = UNNAMED_KEY_CODE;

// Every byte until input ends, each fed again for as long as the decoder
// leaves it; returns the codes and how many bytes the decoder was fed.
struct Decoded {
    std::vector<int> codes;
    std::size_t feeds = 0;
};

Decoded decode_untimed(const std::string& bytes) {
    KeyDecoder decoder(KeyDecoder::Timing::untimed);
    Decoded decoded;
    for (std::size_t next = 0; next < bytes.size();) {
        const KeyCodes codes = decoder.feed(static_cast<std::uint8_t>(bytes[next]));
        ++decoded.feeds;
        decoded.codes.insert(decoded.codes.end(), codes.begin(), codes.end());
        if (!codes.leaves_byte()) {
            ++next;
        }
    }
    for (const int code : decoder.finish()) {
        decoded.codes.push_back(code);
    }
    return decoded;
}

struct UntimedCase {
    const char* name;
    std::string bytes;
    std::vector<int> codes;
};

void PrintTo(const UntimedCase& param, std::ostream* out) { *out << param.name; }

class UntimedKeys : public ::testing::TestWithParam<UntimedCase> {};

TEST_P(UntimedKeys, GiveTheKeyCodes) {
    EXPECT_EQ(decode_untimed(GetParam().bytes).codes, GetParam().codes);
}

INSTANTIATE_TEST_SUITE_P(Bytes, UntimedKeys,
                         ::testing::Values(
                             // Esc, then a byte that no arrow's sequence goes on with: two keys.
                             UntimedCase{"EscThenS", "\x1bs", {27, 's'}},
                             UntimedCase{"EscThenLineEnd", "\x1b\n", {27, '\n'}},
                             UntimedCase{"EscTwice", "\x1b\x1b", {27, 27}},
                             UntimedCase{"EscThenCharacter", "\x1b\xc3\xb1", {27, NONE}},
                             UntimedCase{"EscThenArrow", "\x1b\x1b[A", {27, ARROW, 72}},
                             // Esc [ and Esc O go on to an arrow, or to another key.
                             UntimedCase{"EscBracketA", "\x1b[A", {ARROW, 72}},
                             UntimedCase{"EscOA", "\x1bOD", {ARROW, 75}},
                             UntimedCase{"CtrlUp", "\x1b[1;5A", {NONE}},
                             UntimedCase{"F5", "\x1b[15~", {NONE}},
                             // Input ends: what is pending is complete.
                             UntimedCase{"EscAtTheEnd", "\x1b", {27}},
                             UntimedCase{"EscBracketAtTheEnd", "\x1b[", {NONE}},
                             UntimedCase{"LeadByteAtTheEnd", "\xe2\x82", {NONE}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The byte that ends a lone Esc is left unread, for the answer to the
// question that Esc asks.
TEST(UntimedKeys, LeaveTheByteAfterEscForWhatReadsNext) {
    KeyDecoder decoder(KeyDecoder::Timing::untimed);
    EXPECT_TRUE(decoder.feed(0x1b).empty());
    const KeyCodes codes = decoder.feed('s');
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], ESCAPE_CODE);
    EXPECT_TRUE(codes.leaves_byte());
    EXPECT_EQ(decode_untimed("\x1bs").feeds, 3u);
}

TEST(UntimedKeys, NeverWaitForTime) {
    KeyDecoder decoder(KeyDecoder::Timing::untimed);
    decoder.feed(0x1b);
    EXPECT_EQ(decoder.time_left(), std::nullopt);
    EXPECT_TRUE(decoder.elapse(1h).empty());
    decoder.reset();
    decoder.feed(0x1b);
    EXPECT_EQ(decoder.time_left(), std::nullopt) << "untimed after a reset too";
    const KeyCodes codes = decoder.feed('x');
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], ESCAPE_CODE);
}

// Typed keys keep the wait: Esc and a letter at once are Alt with it.
TEST(TypedKeys, TakeEscAndALetterAtOnceAsOneKey) {
    KeyDecoder decoder(KeyDecoder::Timing::typed);
    decoder.feed(0x1b);
    EXPECT_EQ(decoder.time_left(), KeyDecoder::KEY_WAIT);
    const KeyCodes codes = decoder.feed('s');
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], NONE);
    EXPECT_FALSE(codes.leaves_byte());
}

}  // namespace
}  // namespace fichas
