#include "savegame.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "text_input.h"

namespace fichas {
namespace {

constexpr std::string_view FILE_NAME_PROMPT = "Nombre del archivo con la partida: ";

// The longest name that opening a file takes (the system's limit counts the
// terminating NUL). A longer word names no file, and reading it whole would
// let standard input fill memory.
#ifdef PATH_MAX
constexpr std::size_t LONGEST_FILE_NAME = PATH_MAX - 1;
#else
constexpr std::size_t LONGEST_FILE_NAME = _MAX_PATH - 1;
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
    std::ifstream file(*name);
    if (!file.is_open()) {
        loaded = false;
        return;
    }
    std::int32_t side = 0;
    read_number(file, side);
    if (side != BOARD_SIZE) {
        loaded = false;
        return;
    }
    for (std::int32_t& cell : board) {
        read_number(file, cell);
    }
    read_number(file, total_score);
}

}  // namespace fichas
