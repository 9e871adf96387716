/*
 * Reads standard input in chunks of up to 4096 bytes into one buffer, which key reads and byte
 * reads both consume from the same position. Keys pass byte by byte through an untimed decoder,
 * and the codes it gives wait in a queue until asked for. At end of input, finish() flushes
 * whatever the decoder still holds.
 */
#include "stream_keyboard.h"

#include <io.h>

#include <cstdint>
#include <cstdio>

namespace fichas {

int StreamKeyboard::read_key() {
    while (codes_.empty()) {
        if (!fill()) {
            const KeyCodes last = decoder_.finish();
            codes_.insert(codes_.end(), last.begin(), last.end());
            if (codes_.empty()) {
                return END_OF_INPUT;
            }
            break;
        }
        const KeyCodes codes = decoder_.feed(static_cast<std::uint8_t>(bytes_[start_]));
        // The decoder leaves this byte unconsumed, so the next pass feeds it again, where it can
        // begin a new sequence.
        if (!codes.leaves_byte()) {
            ++start_;
        }
        codes_.insert(codes_.end(), codes.begin(), codes.end());
    }
    return next_code();
}

int StreamKeyboard::next_code() {
    const int code = codes_.front();
    codes_.pop_front();
    return code;
}

int StreamKeyboard::read_byte() {
    const int byte = peek_byte();
    if (byte != END_OF_INPUT) {
        ++start_;
    }
    return byte;
}

int StreamKeyboard::peek_byte() {
    if (!fill()) {
        return END_OF_INPUT;
    }
    return static_cast<unsigned char>(bytes_[start_]);
}

bool StreamKeyboard::fill() {
    if (start_ < end_) {
        return true;
    }
    if (ended_) {
        return false;
    }
    const int count = _read(_fileno(stdin), bytes_.data(), static_cast<unsigned>(bytes_.size()));
    // _read returns 0 at the end of the file and -1 on an error; either one ends the input for
    // good.
    if (count <= 0) {
        ended_ = true;
        return false;
    }
    // The buffer is refilled only once it is fully consumed, so the next byte is always at index
    // 0.
    start_ = 0;
    end_ = static_cast<std::size_t>(count);
    return true;
}

}  // namespace fichas
