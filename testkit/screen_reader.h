// What a program sends a terminal, read as a terminal reads it: runs of
// text and control sequences (ESC [ parameters final byte). Every test
// that looks at terminal output reads it through here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fichas::testing {

struct OutputPiece {
    enum class Kind {
        text,     // everything that is no control sequence, a lone ESC included
        control,  // a whole control sequence
        cut,      // a sequence that another byte, or the end of the output, cut short
    };
    Kind kind;
    std::string_view bytes;       // the piece as it was sent
    std::string_view parameters;  // between ESC [ and the final byte
    char final_byte;              // of a whole control sequence; 0 otherwise
};

// The pieces of `output` in order; they refer into `output`.
std::vector<OutputPiece> read_output(std::string_view output);

// The text of terminal output with its control sequences taken out.
std::string visible(std::string_view output);

// Visible output with every line end as a plain "\n": the terminal sends
// "\r\n" for the game's "\n".
std::string visible_lines(std::string_view output);

}  // namespace fichas::testing
