// Steps of a game in a pseudo-terminal that many tests take the same way. A step asserts as it
// goes: where what follows needs it done, call it inside ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <string_view>

#include "game_texts.h"
#include "pseudo_terminal.h"

namespace fichas::testing {

// As a terminal sends the keys.
inline constexpr std::string_view ESC = "\x1b";
inline constexpr std::string_view ENTER = "\r";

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
