// The console's code page 437, the one table of it: the glyph bytes the game
// draws with as the characters they show, and the way back for text typed
// as UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace fichas {

// The upper half of code page 437, 0x80 to 0xFF, as the console shows it.
inline constexpr std::u16string_view CP437_HIGH_HALF =
    u"ÇüéâäàåçêëèïîìÄÅ"
    u"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    u"áíóúñÑªº¿⌐¬½¼¡«»"
    u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    u"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    u"αßΓπΣσµτΦΘΩδ∞φε∩"
    u"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(CP437_HIGH_HALF.size() == 128);

// The character that `byte` shows as.
constexpr char16_t character_of_cp437(unsigned char byte) {
    return byte < 0x80 ? static_cast<char16_t>(byte) : CP437_HIGH_HALF[byte - 0x80];
}

// The most bytes a code page 437 character takes in UTF-8.
inline constexpr std::size_t MAX_GLYPH_BYTES = 3;

// Every byte's character as UTF-8, made once: the frames' glyphs come from
// here, ready to copy. Each entry holds MAX_GLYPH_BYTES bytes, the
// character's first.
class Utf8OfCp437 {
public:
    constexpr Utf8OfCp437() {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const char16_t code_point = character_of_cp437(static_cast<unsigned char>(byte));
            Entry& entry = entries_[byte];
            const auto put = [&entry](unsigned value) {
                entry.bytes[entry.size++] = static_cast<char>(value);
            };
            if (code_point < 0x80) {
                put(code_point);
            } else if (code_point < 0x800) {
                put(0xC0U | (code_point >> 6U));
                put(0x80U | (code_point & 0x3FU));
            } else {
                put(0xE0U | (code_point >> 12U));
                put(0x80U | ((code_point >> 6U) & 0x3FU));
                put(0x80U | (code_point & 0x3FU));
            }
        }
    }
    constexpr std::string_view operator[](unsigned char byte) const {
        return {entries_[byte].bytes.data(), entries_[byte].size};
    }

private:
    struct Entry {
        std::array<char, MAX_GLYPH_BYTES> bytes{};
        std::size_t size = 0;
    };
    std::array<Entry, 256> entries_{};
};
inline constexpr Utf8OfCp437 UTF8_OF_CP437{};

// Appends `code_point`, a character of the Basic Multilingual Plane, as
// UTF-8.
void append_utf8(std::string& out, char16_t code_point);

// Text the player typed, as UTF-8, in the console's code page 437: each
// character the code page has becomes its byte (the Spanish letters all
// do), any other one a '?'. What the terminal echoed can then be drawn
// again as it showed.
std::string cp437_from_utf8(std::string_view utf8);

// Typed text as the terminal's echo showed it, the line going on from
// `column`, in code page 437 as cp437_from_utf8() gives it: a tab as the
// blanks to the next tab stop (every 8 columns), any other control
// character as its caret form (Esc as ^[, DEL as ^?), as terminals echo
// them. Only the line end is left as a code: the text can be drawn again
// without anything in it acting on the terminal.
std::string echo_as_shown(std::string_view utf8, std::size_t column);

}  // namespace fichas
