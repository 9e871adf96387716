// The game drawn through the classic console API, never trying
// virtual-terminal output: for the tests that play that path in Wine's
// console whatever fichas.exe chooses there.
#include <cstdint>

#include "game_loop.h"
#include "platform.h"
#include "windows_console.h"

int main() {
    const auto seed = static_cast<std::uint32_t>(fichas::current_time());
    fichas::WindowsConsole console(fichas::WindowsConsole::Drawing::classic);
    return fichas::play_game(console, seed);
}
