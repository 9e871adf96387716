// The real game in a pseudo-terminal, timed from the player's side: from
// writing an arrow key to receiving the last byte of the frame it brings,
// and from starting the game with its input closed to its end.
//
// Counters: the median and 90th percentile of the samples (the reported
// time is their mean), and per frame the game's write(2) calls and bytes
// from /proc/<pid>/io.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pseudo_terminal.h"

namespace fichas {
namespace {

using testing::GameInTerminal;
using testing::sample_process;
using Clock = std::chrono::steady_clock;

const std::string BINARY = FICHAS_BINARY;

// A frame ends with the end of its synchronized update (CSI ? 2026 l).
constexpr std::string_view FRAME_END = "\x1b[?2026l";
constexpr std::array<std::string_view, 4> ARROWS = {"\x1b[D", "\x1b[A", "\x1b[C", "\x1b[B"};
// Few enough moves from a new board that it cannot fill up.
constexpr int MOVES_PER_GAME = 10;

double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) {
        return 0;
    }
    const auto at = samples.begin() +
                    static_cast<std::ptrdiff_t>(fraction * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), at, samples.end());
    return *at;
}

void report_samples(benchmark::State& state, const std::vector<double>& microseconds) {
    state.counters["median_us"] = percentile(microseconds, 0.5);
    state.counters["p90_us"] = percentile(microseconds, 0.9);
}

std::unique_ptr<GameInTerminal> start_new_game(benchmark::State& state) {
    auto game = std::make_unique<GameInTerminal>(BINARY);
    if (!game->wait_until_waiting(GameInTerminal::Input::line)) {
        state.SkipWithError("the game did not ask its start question");
        return nullptr;
    }
    game->send("n\r");
    if (!game->wait_until_waiting(GameInTerminal::Input::key)) {
        state.SkipWithError("the game did not wait for a key");
        return nullptr;
    }
    return game;
}

void BM_KeyToFrame(benchmark::State& state) {
    std::vector<double> samples;
    std::unique_ptr<GameInTerminal> game;
    int moves = MOVES_PER_GAME;
    std::uint64_t writes = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        if (moves == MOVES_PER_GAME) {
            game = start_new_game(state);
            if (!game) {
                return;
            }
            moves = 0;
        }
        const auto before = sample_process(game->pid());
        const std::size_t mark = game->output().size();
        const auto start = Clock::now();
        game->send(ARROWS[moves % ARROWS.size()]);
        const bool framed = game->wait_until(
            [&] { return game->output().find(FRAME_END, mark) != std::string::npos; });
        const std::chrono::duration<double> latency = Clock::now() - start;
        if (!framed || !game->wait_until_waiting(GameInTerminal::Input::key)) {
            state.SkipWithError("no frame after an arrow key");
            return;
        }
        state.SetIterationTime(latency.count());
        samples.push_back(latency.count() * 1e6);
        const auto after = sample_process(game->pid());
        writes += after->write_calls - before->write_calls;
        bytes += after->bytes_written - before->bytes_written;
        ++moves;
    }
    report_samples(state, samples);
    const auto frames = static_cast<double>(samples.size());
    state.counters["writes_per_frame"] = static_cast<double>(writes) / frames;
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / frames;
}
BENCHMARK(BM_KeyToFrame)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// Input closed from the start: the start question, the board, the quit
// question, the closing and the final wait all pass at once.
void BM_ClosedInputToExit(benchmark::State& state) {
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            execl(BINARY.c_str(), BINARY.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const std::chrono::duration<double> run = Clock::now() - start;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the game did not end with status 0");
            return;
        }
        state.SetIterationTime(run.count());
        samples.push_back(run.count() * 1e6);
    }
    report_samples(state, samples);
}
BENCHMARK(BM_ClosedInputToExit)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace fichas
