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

// The visible lines of the screen drawn last: from the last cursor-home on.
// (The terminal turns each "\n" into "\r\n".)
inline std::vector<std::string> last_screen(const std::string& output) {
    constexpr std::string_view CURSOR_HOME = "\x1b[H";
    const std::size_t home = output.rfind(CURSOR_HOME);
    const std::string text = visible(output.substr(home == std::string::npos ? 0 : home));
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        lines.push_back(line.substr(0, line.find_last_not_of('\r') + 1));
    }
    lines.push_back(text.substr(start));
    return lines;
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
