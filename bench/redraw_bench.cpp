// One redraw of the board screen, as the game makes it before every key
// read: drawn through TerminalOutput in an 80 x 25 window and sent with
// flush_to(), into /dev/null or into a pseudo-terminal that a thread keeps
// reading; and the whole screen drawn again. For comparison, a frame
// preceded by a spawned `clear`.
//
// Counters per frame: bytes and write(2) calls made by the drawing thread,
// from /proc/thread-self/io.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "display.h"
#include "drawing_console.h"
#include "screen_golden.h"
#include "terminal_console.h"

namespace fichas {
namespace {

struct WriteTally {
    std::int64_t bytes = 0;
    std::int64_t calls = 0;
};

// What this thread has handed to write(2) so far.
WriteTally tally_of_this_thread() {
    WriteTally tally;
    std::ifstream io("/proc/thread-self/io");
    for (std::string key; io >> key;) {
        std::int64_t value = 0;
        io >> value;
        if (key == "wchar:") {
            tally.bytes = value;
        } else if (key == "syscw:") {
            tally.calls = value;
        }
    }
    return tally;
}

// The worked example after a move to the left.
constexpr Board MOVED = {2,          4,          2,          EMPTY_CELL,  //
                         16,         EMPTY_CELL, EMPTY_CELL, EMPTY_CELL,  //
                         128,        2048,       EMPTY_CELL, EMPTY_CELL,  //
                         EMPTY_CELL, EMPTY_CELL, EMPTY_CELL, EMPTY_CELL};

// The worked example and the board after a move by turns: each frame after
// the first is the changes of a move, as during play.
void redraw(testing::DrawingConsole& console, int fd) {
    static bool moved = false;
    const auto& example = testing::WORKED_EXAMPLE;
    draw_board(console, moved ? MOVED : example.board, example.move_points, example.total_score);
    moved = !moved;
    flush_to(console.output(), fd);
}

// The game's output on an 80 x 25 terminal.
TerminalOutput terminal_output_in_window() {
    return TerminalOutput(
        TerminalOutput::Medium::terminal, TerminalOutput::LineEnd::lf,
        [] {
            return std::optional(WindowSize{25, 80});
        },
        TerminalOutput::Frames::changes);
}

// The whole screen, drawn again as after fg, a resize or Ctrl-L.
void repaint(testing::DrawingConsole& console, int fd) {
    console.output().repaint();
    flush_to(console.output(), fd);
}

// Runs `frame` once per iteration and reports the writes it made.
template <typename Frame>
void measure_frames(benchmark::State& state, Frame frame) {
    const WriteTally before = tally_of_this_thread();
    for (auto _ : state) {
        frame();
    }
    const WriteTally after = tally_of_this_thread();
    state.counters["bytes_per_frame"] = benchmark::Counter(
        static_cast<double>(after.bytes - before.bytes), benchmark::Counter::kAvgIterations);
    state.counters["writes_per_frame"] = benchmark::Counter(
        static_cast<double>(after.calls - before.calls), benchmark::Counter::kAvgIterations);
}

void BM_RedrawToDevNull(benchmark::State& state) {
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    testing::DrawingConsole console;
    console.output() = terminal_output_in_window();
    measure_frames(state, [&] { redraw(console, fd); });
    close(fd);
}
BENCHMARK(BM_RedrawToDevNull);

void BM_WholeScreenToDevNull(benchmark::State& state) {
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    testing::DrawingConsole console;
    console.output() = terminal_output_in_window();
    redraw(console, fd);
    measure_frames(state, [&] { repaint(console, fd); });
    close(fd);
}
BENCHMARK(BM_WholeScreenToDevNull);

// A terminal whose screen side is read as fast as it is written.
class DrainedTerminal {
public:
    DrainedTerminal() {
        if (openpty(&screen_, &program_, nullptr, nullptr, nullptr) == 0) {
            reader_ = std::thread([fd = screen_] {
                char buffer[65536];
                while (read(fd, buffer, sizeof buffer) > 0) {
                }
            });
        }
    }
    DrainedTerminal(const DrainedTerminal&) = delete;
    DrainedTerminal& operator=(const DrainedTerminal&) = delete;
    ~DrainedTerminal() {
        close(program_);  // the reader sees the terminal hang up
        if (reader_.joinable()) {
            reader_.join();
        }
        close(screen_);
    }
    bool open() const { return reader_.joinable(); }
    int program_side() const { return program_; }

private:
    int screen_ = -1;
    int program_ = -1;
    std::thread reader_;
};

void BM_RedrawToPseudoTerminal(benchmark::State& state) {
    DrainedTerminal terminal;
    if (!terminal.open()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    testing::DrawingConsole console;
    console.output() = terminal_output_in_window();
    measure_frames(state, [&] { redraw(console, terminal.program_side()); });
}
BENCHMARK(BM_RedrawToPseudoTerminal);

// The clearing a spawned command does: a shell and `clear` per frame. Its
// own output goes to /dev/null; the counters count only this process's
// writes.
void BM_RedrawAfterSpawnedClear(benchmark::State& state) {
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    setenv("TERM", "xterm", 0);
    testing::DrawingConsole console;
    measure_frames(state, [&] {
        benchmark::DoNotOptimize(std::system("clear >/dev/null"));
        redraw(console, fd);
    });
    close(fd);
}
BENCHMARK(BM_RedrawAfterSpawnedClear)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fichas
