// The worked example as a real terminal shows it: show_screen draws it in
// a tmux pane over stale text, and the pane's cells, read back with their
// colours, must hold the golden screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "screen_golden.h"

namespace fichas {
namespace {

using testing::WORKED_EXAMPLE;

constexpr int DEFAULT_COLOUR = -1;
constexpr int BRIGHT_WHITE_TEXT = 97;
constexpr int BLACK_BACKGROUND = 40;

// One character cell as the terminal shows it, colours as SGR parameters.
struct ShownCell {
    std::string character;
    int foreground = DEFAULT_COLOUR;
    int background = DEFAULT_COLOUR;
};
using ShownScreen = std::vector<std::vector<ShownCell>>;

std::string run_and_read(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    pclose(pipe);
    return output;
}

void apply_sgr(std::string_view parameters, ShownCell& pen) {
    std::size_t start = 0;
    while (start <= parameters.size()) {
        const std::size_t end = std::min(parameters.find(';', start), parameters.size());
        const std::string_view field = parameters.substr(start, end - start);
        const int code = field.empty() ? 0 : std::stoi(std::string(field));
        if (code == 0) {
            pen.foreground = pen.background = DEFAULT_COLOUR;
        } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) {
            pen.foreground = code;
        } else if (code == 39) {
            pen.foreground = DEFAULT_COLOUR;
        } else if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107)) {
            pen.background = code;
        } else if (code == 49) {
            pen.background = DEFAULT_COLOUR;
        } else {
            ADD_FAILURE() << "unexpected SGR parameter " << code;
        }
        start = end + 1;
    }
}

// Reads `capture-pane -p -e` output: lines of UTF-8 text with SGR
// sequences, whose colours carry over from one line to the next; with -N
// a line runs on to the last cell ever written in it, so erased cells show.
ShownScreen parse_capture(std::string_view capture) {
    ShownScreen screen(1);
    ShownCell pen;
    for (std::size_t i = 0; i < capture.size();) {
        if (capture.substr(i, 2) == "\x1b[") {
            const std::size_t end = capture.find('m', i);
            EXPECT_NE(end, std::string_view::npos);
            apply_sgr(capture.substr(i + 2, end - i - 2), pen);
            i = end + 1;
        } else if (capture[i] == '\n') {
            screen.emplace_back();
            ++i;
        } else {
            std::size_t length = 1;
            while (i + length < capture.size() &&
                   (static_cast<unsigned char>(capture[i + length]) & 0xC0) == 0x80) {
                ++length;
            }
            ShownCell cell = pen;
            cell.character = capture.substr(i, length);
            screen.back().push_back(cell);
            i += length;
        }
    }
    return screen;
}

// The background each mark of the worked example's colour map shows as.
int expected_background(char mark) {
    static const std::map<char, int> BACKGROUNDS = {
        {'.', 40}, {'1', 44}, {'2', 42}, {'4', 41}, {'7', 47}, {'B', 106},
    };
    return BACKGROUNDS.at(mark);
}

std::vector<std::string> characters(std::string_view utf8) {
    std::vector<std::string> result;
    for (const char byte : utf8) {
        if ((static_cast<unsigned char>(byte) & 0xC0) == 0x80) {
            result.back() += byte;
        } else {
            result.emplace_back(1, byte);
        }
    }
    return result;
}

class TerminalScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system((tmux() + " -f /dev/null new-session -d -x 80 -y 30 '" + SHOW_SCREEN +
                               "' \\; set-option -g escape-time 0")
                                  .c_str()),
                  0);
    }
    void TearDown() override { EXPECT_EQ(std::system((tmux() + " kill-server").c_str()), 0); }

    // The pane once the drawing has arrived (or after twenty seconds, as long as
    // the other terminal tests give the game under the sanitizers).
    ShownScreen drawn_pane() const {
        std::string capture;
        for (int attempt = 0; attempt < 400; ++attempt) {
            capture = run_and_read(tmux() + " capture-pane -p -e -N");
            if (capture.find("Usa las teclas") != std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return parse_capture(capture);
    }

private:
    // A server of this test's own, whatever tmux the tests run in.
    std::string tmux() const { return "env -u TMUX tmux -L " + socket_; }

    std::string socket_ = "fichas-screen-test-" + std::to_string(getpid());
};

TEST_F(TerminalScreen, ShowsTheGoldenTextInTheGoldenColours) {
    const ShownScreen pane = drawn_pane();
    ASSERT_GE(pane.size(), WORKED_EXAMPLE.lines.size());
    for (std::size_t line = 0; line < WORKED_EXAMPLE.lines.size(); ++line) {
        const auto expected = characters(WORKED_EXAMPLE.lines[line]);
        const std::string_view colours = WORKED_EXAMPLE.colours[line];
        const auto& shown = pane[line];
        ASSERT_GE(shown.size(), expected.size()) << "line " << line + 1;
        for (std::size_t column = 0; column < expected.size(); ++column) {
            const ShownCell& cell = shown[column];
            SCOPED_TRACE("line " + std::to_string(line + 1) + ", column " +
                         std::to_string(column + 1));
            EXPECT_EQ(cell.character, expected[column]);
            EXPECT_EQ(cell.foreground, BRIGHT_WHITE_TEXT);
            EXPECT_EQ(cell.background, expected_background(colours[column]));
        }
    }
}

TEST_F(TerminalScreen, LeavesNothingOfTheStaleTextOrItsColours) {
    const ShownScreen pane = drawn_pane();
    ASSERT_GE(pane.size(), WORKED_EXAMPLE.lines.size());
    for (std::size_t line = 0; line < pane.size(); ++line) {
        const std::size_t width =
            line < WORKED_EXAMPLE.lines.size() ? testing::columns(WORKED_EXAMPLE.lines[line]) : 0;
        for (std::size_t column = 0; column < pane[line].size(); ++column) {
            const ShownCell& cell = pane[line][column];
            SCOPED_TRACE("line " + std::to_string(line + 1) + ", column " +
                         std::to_string(column + 1));
            EXPECT_NE(cell.character, "#");
            if (column >= width) {
                EXPECT_EQ(cell.character, " ");
                EXPECT_EQ(cell.background, BLACK_BACKGROUND);
            }
        }
    }
}

}  // namespace
}  // namespace fichas
