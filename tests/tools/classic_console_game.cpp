// The game drawn through the classic console API, as where the console
// refuses virtual-terminal output: for the tests that play it in Wine's
// console, which takes that output.
#include <cstdint>

#include "game_loop.h"
#include "platform.h"
#include "windows_console.h"

int main() {
    const auto seed = static_cast<std::uint32_t>(fichas::current_time());
    fichas::WindowsConsole console(fichas::WindowsConsole::Drawing::classic);
    return fichas::play_game(console, seed);
}
