// The game from start to end: the start question, play, the endings and the
// final wait, over any console.
#pragma once

#include <cstdint>
#include <string_view>

#include "board.h"
#include "console.h"

namespace fichas {

// Seeds rand() with `seed`, then plays one whole game. Returns the exit
// status, 0 on every path.
int play_game(Console& console, std::uint32_t seed);

// Blocks until an arrow key or Esc; other keys are ignored. Returns QUIT
// once input has ended.
Command read_command(Console& console);

// Prints the prompt and reads an answer: yes when its first non-blank
// character is S or s. Returns `answer_if_input_ended` when input ends
// before any non-blank character.
bool ask_yes_no(Console& console, std::string_view prompt, bool answer_if_input_ended);

}  // namespace fichas
