#include "console.h"

namespace fichas {

bool Console::finish_output() {
    flush();
    return true;
}

void Console::open_typed_file(std::ifstream& file, const std::string& typed_name,
                              std::ios::openmode mode) {
    file.open(typed_name, mode);
}

void end_line(Console& console) {
    console.write("\n");
    console.flush();
}

}  // namespace fichas
