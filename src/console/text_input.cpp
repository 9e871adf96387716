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

std::string read_word(Console& console) {
    std::string word;
    const int first = read_nonblank(console);
    if (first == END_OF_INPUT) {
        return word;
    }
    word.push_back(static_cast<char>(first));
    for (int next = console.peek_byte(); next != END_OF_INPUT && !is_blank(next);
         next = console.peek_byte()) {
        word.push_back(static_cast<char>(console.read_byte()));
    }
    return word;
}

}  // namespace fichas
