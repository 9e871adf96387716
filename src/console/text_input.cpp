/*
 * Reads blank-separated input from a console: is_blank classifies bytes, read_nonblank skips them,
 * and read_word builds on both, peeking so the blank that ends a word stays unread.
 */
#include "text_input.h"

namespace fichas {

bool is_blank(int byte) {
    switch (byte) {
        case ' ':
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
            return true;
        default:
            return false;
    }
}

int read_nonblank(Console& console) {
    int byte = console.read_byte();
    while (is_blank(byte)) {
        byte = console.read_byte();
    }
    return byte;
}

std::optional<std::string> read_word(Console& console, std::size_t longest) {
    std::string word;
    bool too_long = false;
    const auto take = [&](int byte) {
        // The flag sticks: with longest 3, "abcd" keeps "abc", then 'd' sets it and every later
        // byte is consumed but dropped.
        too_long = too_long || word.size() == longest;
        if (!too_long) {
            word.push_back(static_cast<char>(byte));
        }
    };
    const int first = read_nonblank(console);
    // An empty word, not nullopt, tells that input ended.
    if (first == END_OF_INPUT) {
        return word;
    }
    take(first);
    for (int next = console.peek_byte(); next != END_OF_INPUT && !is_blank(next);
         next = console.peek_byte()) {
        take(console.read_byte());
    }
    if (too_long) {
        return std::nullopt;
    }
    return word;
}

}  // namespace fichas
