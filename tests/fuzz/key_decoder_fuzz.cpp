// Feeds the key decoder arbitrary bytes and pauses, and checks what it owes
// whatever the input: only codes a key can have, an arrow prefix always with
// an arrow's scan code, plain bytes passed through unchanged, no more codes
// than bytes, a wait that never exceeds the key wait, and nothing left over
// once input ends.
//
// Input bytes 0xF8 to 0xFF stand for pauses of 6 to 48 ms; every other byte
// is fed as it is. (Those eight bytes never occur in UTF-8 and decode the same
// as 0xF5 to 0xF7, so nothing is lost.)
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "key_decoder.h"

namespace {

using fichas::KeyCodes;
using fichas::KeyDecoder;

constexpr std::uint8_t FIRST_PAUSE_BYTE = 0xF8;
constexpr std::chrono::milliseconds PAUSE_STEP{6};

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool is_scan_code(int code) {
    return code == fichas::UP_SCAN_CODE || code == fichas::DOWN_SCAN_CODE ||
           code == fichas::RIGHT_SCAN_CODE || code == fichas::LEFT_SCAN_CODE;
}

void check_codes(const KeyCodes& codes) {
    check(codes.size() <= KeyCodes::CAPACITY);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == fichas::ARROW_PREFIX) {
            check(i + 1 < codes.size() && is_scan_code(codes[i + 1]));
            ++i;
        } else {
            check(codes[i] >= 0 && codes[i] < 0x80);
        }
    }
}

void check_wait(const KeyDecoder& decoder) {
    const auto left = decoder.time_left();
    check(!left || (*left >= std::chrono::milliseconds{0} && *left <= KeyDecoder::KEY_WAIT));
}

KeyCodes feed_checked(KeyDecoder& decoder, std::uint8_t byte) {
    const bool between_keys = !decoder.time_left();
    KeyCodes codes = decoder.feed(byte);
    // A plain byte between keys is a key of its own.
    if (between_keys && byte < 0x80 && byte != 0x1B) {
        check(codes.size() == 1 && codes[0] == byte && !decoder.time_left());
    }
    return codes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KeyDecoder decoder;
    std::size_t bytes_fed = 0;
    std::size_t codes_out = 0;
    for (std::size_t i = 0; i < size; ++i) {
        KeyCodes codes;
        if (data[i] >= FIRST_PAUSE_BYTE) {
            codes = decoder.elapse(PAUSE_STEP * (data[i] - FIRST_PAUSE_BYTE + 1));
        } else {
            codes = feed_checked(decoder, data[i]);
            ++bytes_fed;
        }
        check_codes(codes);
        check_wait(decoder);
        codes_out += codes.size();
    }
    const KeyCodes last = decoder.finish();
    check_codes(last);
    codes_out += last.size();
    check(!decoder.time_left());
    check(codes_out <= bytes_fed);
    return 0;
}
