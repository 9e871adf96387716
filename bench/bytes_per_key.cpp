// Bytes per key on a fixed replay, beside ncurses drawing the same screens.
//
// The game plays in a child process, in-process with the POSIX terminal
// console: its output is an 80 x 25 pseudo-terminal, its input a pipe that
// this program writes one arrow into after each frame (a fixed seed, "n" at
// the start question, then 200 arrows, DLDLDLDR repeated). Each frame's
// bytes are what the terminal sends on, counted from the arrow to the
// frame's end.
//
// Each screen the game leaves, read back through the terminal model, is
// then drawn with ncurses as a program drawing whole screens would: every
// cell written, then refresh(); ncurses sends only what changed.
//
// Under callgrind, the child's play_game() alone is the game's work:
//   valgrind --tool=callgrind --toggle-collect='*play_game*' bytes_per_key
// (bench/instructions_per_key.sh divides it by the keys).
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "game_loop.h"
#include "terminal_console.h"
#include "terminal_model.h"

namespace fichas {
namespace {

constexpr std::uint32_t SEED = 24;
constexpr int KEYS = 200;
constexpr std::string_view PATTERN = "DLDLDLDR";
constexpr int ROWS = 25;
constexpr int COLUMNS = 80;
constexpr std::string_view FRAME_END = "\x1b[?2026l";

std::string_view arrow(char direction) {
    switch (direction) {
        case 'D':
            return "\x1b[B";
        case 'L':
            return "\x1b[D";
        default:
            return "\x1b[C";
    }
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written <= 0) {
            std::perror("write");
            std::exit(1);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Reads `fd` into `output` until `end` stands after `from`; false when the
// other side ends or says nothing for ten seconds.
bool read_until(int fd, std::string& output, std::string_view end, std::size_t from) {
    while (output.find(end, from) == std::string::npos) {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, 10'000) != 1) {
            return false;
        }
        char buffer[65536];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) {
            return false;
        }
        output.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

[[noreturn]] void play_in_child(int input_fd, int terminal_fd) {
    {
        TerminalConsole console(input_fd, terminal_fd);
        play_game(console, SEED);
    }
    _exit(0);
}

struct Replay {
    std::vector<std::size_t> frame_bytes;  // per key
    // The first screen, then the screen after each key.
    std::vector<testing::TerminalModel> screens;
};

Replay record_replay() {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = ROWS;
    size.ws_col = COLUMNS;
    int input[2];
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0 || pipe(input) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    const pid_t child = fork();
    if (child == 0) {
        close(master);
        close(input[1]);
        play_in_child(input[0], slave);
    }
    close(slave);
    close(input[0]);

    Replay replay;
    testing::TerminalModel model(ROWS, COLUMNS);
    std::string output;
    write_all(input[1], "n\n");
    if (!read_until(master, output, FRAME_END, 0)) {
        std::fputs("no first frame\n", stderr);
        std::exit(1);
    }
    std::size_t played = output.find(FRAME_END) + FRAME_END.size();
    model.play(std::string_view(output).substr(0, played));
    replay.screens.push_back(model);
    for (int key = 0; key < KEYS; ++key) {
        write_all(input[1], arrow(PATTERN[static_cast<std::size_t>(key) % PATTERN.size()]));
        if (!read_until(master, output, FRAME_END, played)) {
            std::fprintf(stderr, "no frame after key %d: the game has ended\n", key + 1);
            std::exit(1);
        }
        const std::size_t end = output.find(FRAME_END, played) + FRAME_END.size();
        model.play(std::string_view(output).substr(played, end - played));
        replay.frame_bytes.push_back(end - played);
        replay.screens.push_back(model);
        played = end;
    }
    close(input[1]);
    char buffer[4096];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    return replay;
}

// ncurses's colour number of an SGR colour parameter; -1 for the
// terminal's own.
short curses_colour(int parameter) {
    if (parameter == 39 || parameter == 49) {
        return -1;
    }
    const int base = parameter % 10;
    const bool bright = parameter >= 90;
    return static_cast<short>(base + (bright ? 8 : 0));
}

short pair_of(const testing::ModelCell& cell) {
    const short foreground = curses_colour(cell.foreground);
    const short background = curses_colour(cell.background);
    const auto pair = static_cast<short>((foreground + 1) * 17 + (background + 1) + 1);
    init_pair(pair, foreground, background);
    return pair;
}

// The bytes ncurses sends to draw each screen after the one before, from
// the second screen on.
std::vector<std::size_t> curses_bytes(const std::vector<testing::TerminalModel>& screens) {
    int sink[2];
    if (pipe2(sink, O_NONBLOCK) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    fcntl(sink[1], F_SETFL, 0);
    fcntl(sink[1], F_SETPIPE_SZ, 1 << 20);
    setenv("LINES", std::to_string(ROWS).c_str(), 1);
    setenv("COLUMNS", std::to_string(COLUMNS).c_str(), 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    FILE* out = fdopen(sink[1], "w");
    FILE* in = std::fopen("/dev/null", "r");
    SCREEN* screen = newterm("xterm-256color", out, in);
    if (screen == nullptr) {
        std::fputs("ncurses: no xterm-256color\n", stderr);
        std::exit(1);
    }
    start_color();
    use_default_colors();
    const auto drain = [&] {
        std::size_t total = 0;
        char buffer[65536];
        for (ssize_t count; (count = read(sink[0], buffer, sizeof buffer)) > 0;) {
            total += static_cast<std::size_t>(count);
        }
        return total;
    };
    refresh();
    drain();
    std::vector<std::size_t> bytes;
    for (const testing::TerminalModel& model : screens) {
        for (int row = 0; row < ROWS; ++row) {
            for (int column = 0; column < COLUMNS; ++column) {
                const testing::ModelCell& cell = model.cell(row, column);
                wchar_t wide[2] = {};
                std::mbstate_t state{};
                std::mbrtowc(wide, cell.character.data(), cell.character.size(), &state);
                cchar_t shown{};
                setcchar(&shown, wide, A_NORMAL, pair_of(cell), nullptr);
                mvadd_wch(row, column, &shown);
            }
        }
        move(model.cursor_row(), model.cursor_column());
        refresh();
        bytes.push_back(drain());
    }
    bytes.erase(bytes.begin());
    endwin();
    delscreen(screen);
    std::fclose(out);
    std::fclose(in);
    close(sink[0]);
    return bytes;
}

std::size_t median(std::vector<std::size_t> values) {
    std::nth_element(values.begin(),
                     values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

void report(const char* name, const std::vector<std::size_t>& bytes) {
    const std::size_t middle = median(bytes);
    const std::size_t most = *std::max_element(bytes.begin(), bytes.end());
    // A byte is ten bits on a serial line: start, eight, stop.
    std::printf(
        "%-8s median %5zu  max %5zu bytes per key  (%.2f s at 9600 baud, %.1f ms at 115200)\n",
        name, middle, most, static_cast<double>(middle) * 10 / 9600,
        static_cast<double>(middle) * 10 / 115200 * 1000);
}

}  // namespace
}  // namespace fichas

int main() {
    const fichas::Replay replay = fichas::record_replay();
    fichas::report("fichas", replay.frame_bytes);
    fichas::report("ncurses", fichas::curses_bytes(replay.screens));
    return 0;
}
