/*
 * Default bodies for two of Console's overridable methods, plus helpers for ending a line and for
 * the standard-error message on failed output.
 */
#include "console.h"

namespace fichas {

// The default sends what is held through flush() and never reports a failure.
bool Console::finish_output() {
    flush();
    return true;
}

void Console::open_typed_file(std::ifstream& file, const std::string& typed_name,
                              std::ios::openmode mode) {
    // The typed bytes are used unchanged as the file name.
    file.open(typed_name, mode);
}

void end_line(Console& console) {
    console.write("\n");
    console.flush();
}

std::string output_failure_line(std::string_view reason) {
    // No line end is added, since that is left to each backend.
    return "fichas: no se ha podido escribir la salida: " + std::string(reason);
}

}  // namespace fichas
