/*
 * Splits terminal output into text runs and ESC [ control sequences in a single forward scan, and
 * builds the visible-text helpers on that split. read_output keeps text_start at the first byte
 * not yet given to a piece. It emits that text before each sequence and once more at the end, and
 * every piece is a view into the caller's buffer.
 */
#include "screen_reader.h"

#include <algorithm>

namespace fichas::testing {
namespace {

bool is_parameter_or_intermediate(char byte) { return byte >= 0x20 && byte <= 0x3F; }
bool is_final(char byte) { return byte >= 0x40 && byte <= 0x7E; }

bool starts_control(std::string_view output, std::size_t at) {
    // A lone ESC, or an ESC that is the last byte, does not start a sequence and stays part of the
    // text run.
    return output[at] == '\x1b' && at + 1 < output.size() && output[at + 1] == '[';
}

}  // namespace

std::vector<OutputPiece> read_output(std::string_view output) {
    std::vector<OutputPiece> pieces;
    std::size_t text_start = 0;
    const auto end_text_at = [&](std::size_t at) {
        if (at > text_start) {
            pieces.push_back(
                {OutputPiece::Kind::text, output.substr(text_start, at - text_start), {}, 0});
        }
    };
    std::size_t at = 0;
    while (at < output.size()) {
        if (!starts_control(output, at)) {
            ++at;
            continue;
        }
        end_text_at(at);
        std::size_t end = at + 2;
        while (end < output.size() && is_parameter_or_intermediate(output[end])) {
            ++end;
        }
        const std::string_view parameters = output.substr(at + 2, end - at - 2);
        // Example: "\x1b[12;40H" gives parameters "12;40" and final byte 'H'. In "\x1b[12\n" the
        // line feed stops the scan, so "\x1b[12" becomes a cut piece and "\n" begins the next text
        // run.
        if (end < output.size() && is_final(output[end])) {
            pieces.push_back({OutputPiece::Kind::control, output.substr(at, end + 1 - at),
                              parameters, output[end]});
            at = end + 1;
        } else {
            // The byte that cut it short is read on its own.
            pieces.push_back({OutputPiece::Kind::cut, output.substr(at, end - at), parameters, 0});
            at = end;
        }
        text_start = at;
    }
    end_text_at(at);
    return pieces;
}

std::string visible(std::string_view output) {
    std::string text;
    for (const OutputPiece& piece : read_output(output)) {
        if (piece.kind == OutputPiece::Kind::text) {
            text += piece.bytes;
        }
    }
    return text;
}

std::string visible_lines(std::string_view output) {
    std::string text = visible(output);
    std::erase(text, '\r');
    return text;
}

}  // namespace fichas::testing
