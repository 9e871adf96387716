// Formatted reads over a console's line input, as the standard streams do
// them in the classic locale.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "console.h"

namespace fichas {

// Space, tab, line feed, vertical tab, form feed and carriage return.
bool is_blank(int byte);

// Skips blanks and takes the next byte; END_OF_INPUT if input ends first.
int read_nonblank(Console& console);

// Skips blanks and takes every byte up to the next blank, which stays
// unread. Empty when input ends before a word starts. A word longer than
// `longest` bytes is read to its end without being kept, and gives nullopt:
// whatever arrives, no more than `longest` bytes are held.
std::optional<std::string> read_word(Console& console, std::size_t longest);

}  // namespace fichas
