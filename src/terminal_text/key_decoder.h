// Turns the bytes a terminal sends for keys into key codes as _getch() gives
// them: an arrow as ARROW_PREFIX and its scan code, Esc as 27, a plain key as
// its byte, and every key without a code of its own as a single 0.
//
// The decoder is pure: it sees bytes and the time that passes between them,
// never a file descriptor or a clock, so every case can be tested directly.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "console.h"

namespace fichas {

// The code of a key that has none of its own (function keys, modified
// arrows, non-ASCII characters...).
inline constexpr int UNNAMED_KEY_CODE = 0;

// The codes that one decoding step completes: none, one or two.
class KeyCodes {
public:
    static constexpr std::size_t CAPACITY = 2;

    void push(int code);
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    int operator[](std::size_t index) const { return codes_[index]; }
    const int* begin() const { return codes_.data(); }
    const int* end() const { return codes_.data() + size_; }

    // The byte fed only ended the key before it: it is still to be read,
    // as a key or as typed text, and the caller feeds it again.
    void leave_byte() { byte_left_ = true; }
    bool leaves_byte() const { return byte_left_; }

private:
    std::array<int, CAPACITY> codes_{};
    std::size_t size_ = 0;
    bool byte_left_ = false;
};

class KeyDecoder {
public:
    // How long the decoder waits after a byte that may begin a longer key
    // (Esc, a UTF-8 lead byte) before it takes what it has. A terminal sends
    // the bytes of one key together, a person cannot type two keys this
    // fast, and the game should answer a lone Esc without a noticeable delay.
    static constexpr std::chrono::milliseconds KEY_WAIT{40};

    enum class Timing {
        // Keys typed on a terminal: Esc with another key at once is that
        // key with Alt, and a lone Esc is told by the wait.
        typed,
        // Bytes from a pipe or a file, which nobody types: nothing waits,
        // and Esc followed by a byte that cannot go on to an arrow's
        // sequence is Esc, then that byte.
        untimed,
    };

    explicit KeyDecoder(Timing timing = Timing::typed) : timing_(timing) {}

    // Takes the next byte from the terminal.
    KeyCodes feed(std::uint8_t byte);
    // Tells that `time` has passed since the last byte (or the last call)
    // with no byte arriving; completes the pending key once KEY_WAIT is over.
    KeyCodes elapse(std::chrono::milliseconds time);
    // Input has ended: completes the pending key at once.
    KeyCodes finish();
    // Forgets a partly received key, as when typed-ahead input is discarded.
    void reset();

    // How long the caller may wait for the next byte before it must call
    // elapse(); empty when no key is pending and the wait may be endless.
    std::optional<std::chrono::milliseconds> time_left() const;

private:
    enum class State {
        ground,          // between keys
        escape,          // after ESC
        csi,             // after ESC [ (control sequence)
        linux_function,  // after ESC [ [ (the Linux console's F1-F5)
        ss3,             // after ESC O (a single-shift key)
        utf8,            // inside a multi-byte character
    };

    KeyCodes feed_ground(std::uint8_t byte);
    KeyCodes feed_escape(std::uint8_t byte);
    KeyCodes feed_sequence_byte(std::uint8_t byte);
    KeyCodes feed_utf8(std::uint8_t byte);
    // Ends a sequence cut short by `byte`, which then starts afresh.
    KeyCodes abandon_sequence(std::uint8_t byte);
    KeyCodes complete(int code);
    KeyCodes complete_sequence(std::uint8_t final_byte);

    Timing timing_;
    State state_ = State::ground;
    // ESC ESC: an Alt-modified sequence, or Esc pressed twice very fast.
    bool after_second_escape_ = false;
    // The sequence carries parameters (modifiers such as Ctrl, Alt, Shift).
    bool has_parameters_ = false;
    int continuation_bytes_left_ = 0;
    std::chrono::milliseconds waited_{0};
};

}  // namespace fichas
