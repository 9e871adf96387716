/*
 * Converts between UTF-8 and the console's code page 437, and renders typed text as a terminal
 * echo would. cp437_from_utf8 walks the input with first_character, which reads one UTF-8
 * character or rejects a byte, and maps each result through CP437_HIGH_HALF. echo_as_shown takes
 * that output and expands tabs and control bytes. append_utf8 goes the other way for a single code
 * point of the Basic Multilingual Plane.
 */
#include "code_page_437.h"

#include <cstddef>
#include <optional>
#include <utility>

namespace fichas {

namespace {

// The code point of the UTF-8 character at the start of `text`, and its
// length in bytes; none for a byte that starts no character. Characters of
// four bytes, beyond what code page 437 holds, come as U+FFFD. An overlong
// form (C0 9B for Esc) and a surrogate are no characters: decoded, they
// would bring back what the terminal never took as one.
std::optional<std::pair<char16_t, std::size_t>> first_character(std::string_view text) {
    // Callers pass non-empty text, so byte(0) is in range. continues() checks bounds itself, so a
    // sequence cut off at the end is rejected rather than read past.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const auto continues = [&](std::size_t at) {
        return at < text.size() && (byte(at) & 0xC0U) == 0x80U;
    };
    if (byte(0) < 0x80) {
        return std::pair{static_cast<char16_t>(byte(0)), std::size_t{1}};
    }
    if ((byte(0) & 0xE0U) == 0xC0U && continues(1)) {
        // Two bytes carry 11 bits: C3 B1 gives (0x03 << 6) | 0x31 = 0xF1. A result below 0x80 is
        // an overlong form.
        const auto code_point = static_cast<char16_t>(((byte(0) & 0x1FU) << 6) | (byte(1) & 0x3FU));
        return code_point >= 0x80 ? std::optional(std::pair{code_point, std::size_t{2}})
                                  : std::nullopt;
    }
    if ((byte(0) & 0xF0U) == 0xE0U && continues(1) && continues(2)) {
        const auto code_point = static_cast<char16_t>(((byte(0) & 0x0FU) << 12) |
                                                      ((byte(1) & 0x3FU) << 6) | (byte(2) & 0x3FU));
        const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
        return code_point >= 0x800 && !surrogate
                   ? std::optional(std::pair{code_point, std::size_t{3}})
                   : std::nullopt;
    }
    if ((byte(0) & 0xF8U) == 0xF0U && continues(1) && continues(2) && continues(3)) {
        return std::pair{u'\uFFFD', std::size_t{4}};
    }
    return std::nullopt;
}

}  // namespace

void append_utf8(std::string& out, char16_t code_point) {
    const auto byte = [](unsigned value) { return static_cast<char>(value); };
    if (code_point < 0x80) {
        out += byte(code_point);
    } else if (code_point < 0x800) {
        out += byte(0xC0 | (code_point >> 6));
        out += byte(0x80 | (code_point & 0x3F));
    } else {
        // Three bytes are enough, since a char16_t never exceeds 0xFFFF.
        out += byte(0xE0 | (code_point >> 12));
        out += byte(0x80 | ((code_point >> 6) & 0x3F));
        out += byte(0x80 | (code_point & 0x3F));
    }
}

std::string cp437_from_utf8(std::string_view utf8) {
    std::string cp437;
    while (!utf8.empty()) {
        const auto character = first_character(utf8);
        // A rejected byte advances by one, so each undecodable byte becomes exactly one '?'.
        const std::size_t length = character ? character->second : 1;
        char byte = '?';
        if (character && character->first < 0x80) {
            byte = static_cast<char>(character->first);
        } else if (const std::size_t at = character ? CP437_HIGH_HALF.find(character->first)
                                                    : std::u16string_view::npos;
                   at != std::u16string_view::npos) {
            // The index into the high half is the byte less 0x80, so the table's first character
            // becomes 0x80.
            byte = static_cast<char>(0x80 + at);
        }
        cp437 += byte;
        utf8.remove_prefix(length);
    }
    return cp437;
}

std::string echo_as_shown(std::string_view utf8, std::size_t column) {
    constexpr std::size_t TAB_STOP = 8;
    std::string shown;
    for (const char byte : cp437_from_utf8(utf8)) {
        const auto value = static_cast<unsigned char>(byte);
        if (byte == '\n') {
            shown += byte;
            column = 0;
        } else if (byte == '\t') {
            // From column 5 this gives 3 blanks, reaching 8; from column 8 it gives a full 8.
            const std::size_t blanks = TAB_STOP - column % TAB_STOP;
            shown.append(blanks, ' ');
            column += blanks;
        } else if (value < 0x20 || value == 0x7F) {
            shown += '^';
            // Flipping bit 0x40 gives the caret letter: Ctrl-A, 0x01, shows as ^A. The caret form
            // takes two columns.
            shown += static_cast<char>(value ^ 0x40U);
            column += 2;
        } else {
            shown += byte;
            ++column;
        }
    }
    return shown;
}

}  // namespace fichas
