#include <cstdint>
#include <memory>

#include "platform.h"
#include "game_loop.h"

int main() {
    // Taken before any output: the game's chance follows the time it started.
    const auto seed = static_cast<std::uint32_t>(fichas::current_time());
    const std::unique_ptr<fichas::Console> console = fichas::open_console();
    return fichas::play_game(*console, seed);
}
