// The game drawn with virtual-terminal output wherever the console accepts
// the mode, unchecked: Wine's console in a terminal accepts it and passes
// the codes on to the terminal, though its own buffer holds them as text,
// so fichas.exe draws through the classic API there. For the tests and the
// benchmark that play this path in Wine's console.
#include <cstdint>

#include "game_loop.h"
#include "platform.h"
#include "windows_console.h"

int main() {
    const auto seed = static_cast<std::uint32_t>(fichas::current_time());
    fichas::WindowsConsole console(fichas::WindowsConsole::Drawing::virtual_terminal);
    return fichas::play_game(console, seed);
}
