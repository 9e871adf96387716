#include <cstdint>
#include <cstdlib>
#include <memory>

#include "game_loop.h"
#include "platform.h"

int main() {
    // Taken before any output: the game's chance follows the time it started.
    const auto seed = static_cast<std::uint32_t>(fichas::current_time());
    const std::unique_ptr<fichas::Console> console = fichas::open_console();
    const int status = fichas::play_game(*console, seed);
    // A game whose output was lost is no success, whatever its end.
    return console->finish_output() ? status : EXIT_FAILURE;
}
