// Keys and answers from a pipe or a file, as the bytes a terminal sends:
// the same untimed decoding as a POSIX build's piped input, so that one
// script plays the same game on both. Standard input stays in the C
// runtime's text mode, as the standard streams have it: CR LF arrives as
// LF, and Ctrl+Z ends the input.
#pragma once

#include <array>
#include <cstddef>
#include <deque>

#include "key_decoder.h"
#include "keyboard.h"

namespace fichas {

class StreamKeyboard final : public Keyboard {
public:
    // Nothing in a pipe or a file was typed ahead: every byte is meant.
    void sync() override {}
    int read_key() override;
    int read_byte() override;
    int peek_byte() override;
    bool is_typed() const override { return false; }

private:
    bool fill();
    int next_code();

    std::array<char, 4096> bytes_{};
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
    KeyDecoder decoder_{KeyDecoder::Timing::untimed};
    std::deque<int> codes_;
};

}  // namespace fichas
