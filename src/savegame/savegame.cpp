#include "savegame.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

#include "text_input.h"

namespace fichas {
namespace {

constexpr std::string_view FILE_NAME_PROMPT = "Nombre del archivo con la partida: ";

// The longest name that opening a file takes (the system's limit counts the
// terminating NUL). A longer word names no file, and reading it whole would
// let standard input fill memory. Windows counts a path in UTF-16 units, up
// to 32,767 of them, and the name comes as UTF-8, at most 3 bytes a unit.
#ifdef _WIN32
constexpr std::size_t LONGEST_FILE_NAME = 3 * 32'767;
#else
constexpr std::size_t LONGEST_FILE_NAME = PATH_MAX - 1;
#endif

// Reads the next integer of the file into `target`, which keeps its value
// when the read fails. The stream itself would store 0 on a failed read and
// the range limit on an overflow; neither came from the file. Once a read
// has failed the stream stays failed, so every later read fails too.
void read_number(std::istream& file, std::int32_t& target) {
    std::int32_t number = 0;
    if (file >> number) {
        target = number;
    }
}

enum class Encoding { bytes, utf16_little_endian, utf16_big_endian };

// Takes a byte-order mark off the start of `file`, as Windows tools write
// one, and tells how the rest is encoded. A UTF-8 mark leaves plain bytes.
// Bytes are consumed even when they turn out to be no mark: the first of
// them is then neither a blank nor part of a number, so the file is refused
// whatever follows, which is what nullopt says.
std::optional<Encoding> take_byte_order_mark(std::istream& file) {
    const auto take = [&file](int byte) {
        if (file.peek() != byte) {
            return false;
        }
        file.get();
        return true;
    };
    if (take(0xEF)) {
        return take(0xBB) && take(0xBF) ? std::optional(Encoding::bytes) : std::nullopt;
    }
    if (take(0xFF)) {
        return take(0xFE) ? std::optional(Encoding::utf16_little_endian) : std::nullopt;
    }
    if (take(0xFE)) {
        return take(0xFF) ? std::optional(Encoding::utf16_big_endian) : std::nullopt;
    }
    return Encoding::bytes;
}

// UTF-16 text as the bytes the numbers are read from: a code unit below 0x80
// is that ASCII byte, every other unit (and a last odd byte) a byte that no
// number or blank holds. Numbers and blanks thus read as in a file of bytes,
// and whatever else the file holds stops the reading as it would there. Each
// unit is decoded as it is read, so a file of any size costs no memory.
class Utf16Bytes final : public std::streambuf {
public:
    Utf16Bytes(std::streambuf& file, Encoding encoding) : file_(file), encoding_(encoding) {}

protected:
    int_type underflow() override {
        const int_type first = file_.sbumpc();
        if (first == traits_type::eof()) {
            return traits_type::eof();
        }
        const int_type second = file_.sbumpc();
        byte_ = NOT_ASCII;
        if (second != traits_type::eof()) {
            const int_type unit = encoding_ == Encoding::utf16_little_endian ? second << 8 | first
                                                                             : first << 8 | second;
            if (unit < 0x80) {
                byte_ = static_cast<char>(unit);
            }
        }
        setg(&byte_, &byte_, &byte_ + 1);
        return traits_type::to_int_type(byte_);
    }

private:
    static constexpr char NOT_ASCII = '\x80';

    std::streambuf& file_;
    Encoding encoding_;
    char byte_ = 0;
};

// Reads the side, then the cells and the total when the side is right.
void read_game(std::istream& text, Board& board, bool& loaded, std::int32_t& total_score) {
    std::int32_t side = 0;
    read_number(text, side);
    if (side != BOARD_SIZE) {
        loaded = false;
        return;
    }
    for (std::int32_t& cell : board) {
        read_number(text, cell);
    }
    read_number(text, total_score);
}

// Opening takes a C string, so a name holding a NUL byte would open the file
// named by its part before the NUL: a file the player did not name.
bool names_a_file(const std::string& name) { return name.find('\0') == std::string::npos; }

}  // namespace

void load_game(Console& console, Board& board, bool& loaded, std::int32_t& total_score) {
    loaded = true;
    console.write(FILE_NAME_PROMPT);
    console.sync();
    const std::optional<std::string> name = read_word(console, LONGEST_FILE_NAME);
    if (!name || !names_a_file(*name)) {
        loaded = false;
        return;
    }
    // Binary: where the platform has a text mode, what it would change (CR
    // before LF, Ctrl-Z) is a blank or the end of a number either way, and
    // UTF-16 text must reach the decoder as it is.
    std::ifstream file;
    console.open_typed_file(file, *name, std::ios::binary);
    const std::optional<Encoding> encoding =
        file.is_open() ? take_byte_order_mark(file) : std::nullopt;
    if (!encoding) {
        loaded = false;
        return;
    }
    if (*encoding == Encoding::bytes) {
        read_game(file, board, loaded, total_score);
        return;
    }
    Utf16Bytes decoder(*file.rdbuf(), *encoding);
    std::istream text(&decoder);
    read_game(text, board, loaded, total_score);
}

}  // namespace fichas
