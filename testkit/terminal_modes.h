// A terminal's modes as the tests compare them.
#pragma once

#include <termios.h>

namespace fichas::testing {

// The modes a new pseudo-terminal starts in: canonical input with echo.
termios fresh_terminal_modes();

// What `stty -g` compares.
bool same_modes(const termios& a, const termios& b);

// Keys one by one without echo, as the game reads them during play.
bool is_key_mode(const termios& modes);
// Lines with echo, as the game reads answers.
bool is_line_mode(const termios& modes);

}  // namespace fichas::testing
