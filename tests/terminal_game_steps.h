// Steps of a game in a pseudo-terminal that many tests take the same way. A step asserts as it
// goes: where what follows needs it done, call it inside ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "game_texts.h"
#include "pseudo_terminal.h"
#include "terminal_model.h"

namespace fichas::testing {

// As a terminal sends the keys.
inline constexpr std::string_view ESC = "\x1b";
inline constexpr std::string_view ENTER = "\r";
inline constexpr std::string_view UP = "\x1b[A";
inline constexpr std::string_view CTRL_Z = "\x1a";

// How often `part` stands in `text`.
inline std::size_t count(std::string_view text, std::string_view part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// How every frame ends, drawn whole or as its changes alone.
inline constexpr std::string_view FRAME_END = "\x1b[?25h\x1b[?2026l";

// The frames in `output`. The game's restore of the terminal ends like
// one, after the terminal's own colours.
inline std::size_t frames(std::string_view output) {
    const std::string restore_end = "\x1b[0m" + std::string(FRAME_END);
    return count(output, FRAME_END) - count(output, restore_end);
}

// What the game's 80 x 25 terminal shows after `output`.
inline TerminalModel screen_after(std::string_view output) {
    TerminalModel screen(25, 80);
    screen.play(output);
    return screen;
}

// The lines of the screen from the top to the cursor's, each up to its last
// character written, as a terminal shows them after `output`. (The
// terminal turns each "\n" into "\r\n".)
inline std::vector<std::string> last_screen(const std::string& output) {
    return screen_after(output).lines_to_cursor();
}

// Answers the start question, which the game waits on, with no and returns
// once the first screen is shown.
inline void start_new_game(GameInTerminal& game) {
    using Input = GameInTerminal::Input;
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.send("n\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_for_output(KEY_HINT));
}

// Answers the start question, which the game waits on, with yes and loads
// the saved game at `path`; returns once its first screen is shown.
inline void answer_yes_and_load(GameInTerminal& game, std::string_view path) {
    using Input = GameInTerminal::Input;
    game.send("s\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    ASSERT_TRUE(game.wait_for_output(FILE_PROMPT));
    game.send(std::string(path) + "\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::key));
    ASSERT_TRUE(game.wait_for_output(KEY_HINT));
}

// Quits with Esc and yes, then ends the final wait with Enter: the game
// ends with status 0.
inline void quit(GameInTerminal& game) {
    using Input = GameInTerminal::Input;
    game.send(ESC);
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    game.send("s\r");
    ASSERT_TRUE(game.wait_until_waiting(Input::line));
    ASSERT_TRUE(game.wait_for_output(EXIT_PROMPT));
    game.send(ENTER);
    const auto status = game.wait_for_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace fichas::testing
