// What the program takes from the platform it runs on: its console and its
// clock. Only the program and the backends' own tests link these; the game
// itself sees a Console.
#pragma once

#include <cstdint>
#include <memory>

#include "console.h"

namespace fichas {

// The console of this process: the terminal or the Windows console, or
// plain streams when standard input or output is not one.
std::unique_ptr<Console> open_console();

// Seconds since the epoch, from the platform's clock.
std::int64_t current_time();

}  // namespace fichas
