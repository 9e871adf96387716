#include "key_decoder.h"

#include <cstdlib>

namespace fichas {

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t CSI_INTRODUCER = '[';  // ESC [ starts a control sequence
constexpr std::uint8_t SS3_INTRODUCER = 'O';  // ESC O starts a single-shift key

// Byte classes of a control sequence: parameters (digits, ';' and the like),
// intermediates, and the final byte that ends it.
bool is_parameter_byte(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool is_intermediate_byte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
bool is_final_byte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

bool is_utf8_continuation(std::uint8_t byte) { return byte >= 0x80 && byte <= 0xBF; }

// How many continuation bytes follow a UTF-8 lead byte; 0 for a byte that
// cannot start a character.
int utf8_continuation_count(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 1;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 2;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 3;
    }
    return 0;
}

// The arrows end both in ESC [ A (normal cursor keys) and in ESC O A (the
// application cursor keys that some terminals and keypads send).
std::optional<int> arrow_scan_code(std::uint8_t final_byte) {
    switch (final_byte) {
        case 'A':
            return UP_SCAN_CODE;
        case 'B':
            return DOWN_SCAN_CODE;
        case 'C':
            return RIGHT_SCAN_CODE;
        case 'D':
            return LEFT_SCAN_CODE;
        default:
            return std::nullopt;
    }
}

}  // namespace

void KeyCodes::push(int code) {
    if (size_ == CAPACITY) {
        std::abort();  // a decoding step never completes more than two codes
    }
    codes_[size_++] = code;
}

KeyCodes KeyDecoder::feed(std::uint8_t byte) {
    waited_ = std::chrono::milliseconds{0};
    switch (state_) {
        case State::ground:
            return feed_ground(byte);
        case State::escape:
            return feed_escape(byte);
        case State::csi:
        case State::linux_function:
        case State::ss3:
            return feed_sequence_byte(byte);
        case State::utf8:
            return feed_utf8(byte);
    }
    return {};
}

KeyCodes KeyDecoder::elapse(std::chrono::milliseconds time) {
    if (state_ == State::ground || timing_ == Timing::untimed) {
        return {};
    }
    waited_ += time;
    if (waited_ < KEY_WAIT) {
        return {};
    }
    return finish();
}

KeyCodes KeyDecoder::finish() {
    switch (state_) {
        case State::ground:
            return {};
        case State::escape:
            return complete(ESCAPE_CODE);
        case State::csi:
        case State::linux_function:
        case State::ss3:
        case State::utf8:
            return complete(UNNAMED_KEY_CODE);
    }
    return {};
}

void KeyDecoder::reset() { *this = KeyDecoder{timing_}; }

std::optional<std::chrono::milliseconds> KeyDecoder::time_left() const {
    if (state_ == State::ground || timing_ == Timing::untimed) {
        return std::nullopt;
    }
    return waited_ < KEY_WAIT ? KEY_WAIT - waited_ : std::chrono::milliseconds{0};
}

KeyCodes KeyDecoder::feed_ground(std::uint8_t byte) {
    if (byte == ESC) {
        state_ = State::escape;
        return {};
    }
    if (byte < 0x80) {
        return complete(byte);
    }
    continuation_bytes_left_ = utf8_continuation_count(byte);
    if (continuation_bytes_left_ == 0) {
        return complete(UNNAMED_KEY_CODE);
    }
    state_ = State::utf8;
    return {};
}

KeyCodes KeyDecoder::feed_escape(std::uint8_t byte) {
    const bool may_go_on_to_an_arrow = byte == CSI_INTRODUCER || byte == SS3_INTRODUCER;
    if (timing_ == Timing::untimed && !may_go_on_to_an_arrow) {
        KeyCodes codes = complete(ESCAPE_CODE);
        codes.leave_byte();
        return codes;
    }
    if (byte == ESC) {
        if (!after_second_escape_) {
            after_second_escape_ = true;
            return {};
        }
        // A third Esc: the first two were a double press; this one may start
        // a key of its own.
        KeyCodes codes = complete(ESCAPE_CODE);
        state_ = State::escape;
        return codes;
    }
    if (byte == CSI_INTRODUCER) {
        state_ = State::csi;
        return {};
    }
    if (byte == SS3_INTRODUCER) {
        state_ = State::ss3;
        return {};
    }
    // Alt with another key: consumed whole, a multi-byte character included.
    after_second_escape_ = false;
    continuation_bytes_left_ = utf8_continuation_count(byte);
    if (continuation_bytes_left_ > 0) {
        state_ = State::utf8;
        return {};
    }
    return complete(UNNAMED_KEY_CODE);
}

KeyCodes KeyDecoder::feed_sequence_byte(std::uint8_t byte) {
    if (state_ == State::csi && byte == CSI_INTRODUCER && !has_parameters_) {
        state_ = State::linux_function;  // ESC [ [ A ... ESC [ [ E
        return {};
    }
    if (state_ != State::linux_function &&
        (is_parameter_byte(byte) || (state_ == State::csi && is_intermediate_byte(byte)))) {
        has_parameters_ = true;
        return {};
    }
    if (is_final_byte(byte)) {
        return state_ == State::linux_function ? complete(UNNAMED_KEY_CODE)
                                               : complete_sequence(byte);
    }
    return abandon_sequence(byte);
}

KeyCodes KeyDecoder::feed_utf8(std::uint8_t byte) {
    if (!is_utf8_continuation(byte)) {
        return abandon_sequence(byte);
    }
    if (--continuation_bytes_left_ == 0) {
        return complete(UNNAMED_KEY_CODE);
    }
    return {};
}

KeyCodes KeyDecoder::abandon_sequence(std::uint8_t byte) {
    KeyCodes codes = complete(UNNAMED_KEY_CODE);
    for (const int code : feed_ground(byte)) {
        codes.push(code);
    }
    return codes;
}

KeyCodes KeyDecoder::complete(int code) {
    reset();
    KeyCodes codes;
    codes.push(code);
    return codes;
}

KeyCodes KeyDecoder::complete_sequence(std::uint8_t final_byte) {
    const std::optional<int> scan_code = arrow_scan_code(final_byte);
    // Modified arrows (ESC [ 1 ; 5 A, ESC ESC [ A) are other keys.
    if (!scan_code || has_parameters_ || after_second_escape_) {
        return complete(UNNAMED_KEY_CODE);
    }
    KeyCodes codes = complete(ARROW_PREFIX);
    codes.push(*scan_code);
    return codes;
}

}  // namespace fichas
