// The worked example as a real terminal shows it: show_screen draws it in
// a tmux pane over stale text, and the pane's cells, read back with their
// colours, must hold the golden screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "game_texts.h"
#include "pseudo_terminal.h"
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

// A tmux control client, which reports every change of the screen with a
// line.
class ScreenReports {
public:
    explicit ScreenReports(const std::string& command) {
        int input[2];
        int output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
            throw std::system_error(errno, std::generic_category(), "pipe2");
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(input[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        input_ = input[1];
        reports_ = output[0];
    }
    ScreenReports(const ScreenReports&) = delete;
    ScreenReports& operator=(const ScreenReports&) = delete;
    ~ScreenReports() {
        close(input_);
        close(reports_);
        kill(pid_, SIGTERM);
        int ignored = 0;
        waitpid(pid_, &ignored, 0);
    }

    // Blocks until the client reports something, and takes what it has
    // reported; false if it reports nothing within the give-up bound.
    bool wait() const {
        pollfd reports{reports_, POLLIN, 0};
        const auto bound = std::chrono::milliseconds(testing::GIVE_UP_AFTER);
        if (poll(&reports, 1, static_cast<int>(bound.count())) != 1) {
            return false;
        }
        char buffer[4096];
        return read(reports_, buffer, sizeof buffer) > 0;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int reports_ = -1;
};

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

    // The pane once the whole drawing has arrived: the key hint is shown and
    // the cursor, hidden while a frame is drawn, is visible again. One tmux
    // command list reads both, so they are of one moment; between looks the
    // test waits for tmux to report a change of the screen.
    ShownScreen drawn_pane() const {
        const ScreenReports reports("exec " + tmux() + " -C attach");
        std::string capture;
        do {
            capture = run_and_read(
                tmux() + " capture-pane -p -e -N \\; display-message -p '#{cursor_flag}'");
            if (capture.ends_with("\n1\n") &&
                capture.find(testing::KEY_HINT) != std::string::npos) {
                break;
            }
        } while (reports.wait());
        return parse_capture(capture.substr(0, capture.rfind('\n', capture.size() - 2) + 1));
    }

private:
    // A server of this test's own, whatever tmux the tests run in.
    std::string tmux() const { return "env -u TMUX tmux -L " + socket_; }

    // One per test: a server told to exit may still hold its socket when the
    // next test starts.
    std::string socket_ = "fichas-screen-test-" + std::to_string(getpid()) + "-" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name();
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
