// The terminal output where it meets POSIX: writes into pipes and
// terminals, signals that cut them short, the terminal restored whatever
// part of a frame went out, and the window measured through the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "display.h"
#include "drawing_console.h"
#include "process_info.h"
#include "pseudo_terminal.h"
#include "screen_golden.h"
#include "screen_reader.h"
#include "terminal_console.h"
#include "terminal_io.h"
#include "terminal_model.h"
#include "terminal_model_rows.h"
#include "terminal_output.h"

namespace fichas {
namespace {

using testing::rows_of;
using testing::TerminalModel;

// Both ends of a pipe, closed when the test ends.
struct Pipe {
    explicit Pipe(int flags = 0) { EXPECT_EQ(pipe2(fds, flags), 0); }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        close_writer();
        close(fds[0]);
    }
    int reader() const { return fds[0]; }
    int writer() const { return fds[1]; }
    void close_writer() {
        if (fds[1] >= 0) {
            close(fds[1]);
            fds[1] = -1;
        }
    }
    int fds[2] = {-1, -1};
};

// The C library's own code page 437 tables are the reference for the rest
// of the upper half.
TEST(TerminalOutput, WritesEveryHighByteAsTheCodePageShowsIt) {
    const iconv_t converter = iconv_open("UTF-8", "CP437");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "no CP437 converter";
    for (int value = 0x80; value <= 0xFF; ++value) {
        char in[1] = {static_cast<char>(value)};
        char out[8] = {};
        char* in_at = in;
        char* out_at = out;
        std::size_t in_left = 1;
        std::size_t out_left = sizeof out;
        ASSERT_NE(iconv(converter, &in_at, &in_left, &out_at, &out_left), static_cast<size_t>(-1));
        TerminalOutput output;
        output.write(std::string_view(in, 1));
        EXPECT_EQ(output.pending(), std::string(out, out_at)) << "byte " << value;
    }
    iconv_close(converter);
}

// Fills a non-blocking pipe until it takes no more.
void fill(const Pipe& pipe) {
    const std::string filler(4096, '.');
    while (write(pipe.writer(), filler.data(), filler.size()) > 0) {
    }
    ASSERT_EQ(errno, EAGAIN);
}

std::string read_all(int fd) {
    std::string got;
    char buffer[512];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n > 0) {
            got.append(buffer, static_cast<std::size_t>(n));
        } else if (errno == EAGAIN) {
            pollfd readable{fd, POLLIN, 0};
            poll(&readable, 1, -1);
        }
    }
    return got;
}

// A non-blocking output that is full makes write(2) fail with EAGAIN: the
// bytes wait for the reader, none is dropped.
TEST(WriteFully, WaitsForAFullNonBlockingOutput) {
    Pipe pipe(O_NONBLOCK);
    fcntl(pipe.writer(), F_SETPIPE_SZ, 4096);
    fill(pipe);
    std::string text;
    for (int line = 0; text.size() < (1 << 18); ++line) {
        text += "line " + std::to_string(line) + "\n";
    }
    std::string received;
    std::thread reader([&] { received = read_all(pipe.reader()); });
    const bool written = write_fully(pipe.writer(), text);
    pipe.close_writer();
    reader.join();
    EXPECT_TRUE(written);
    ASSERT_GE(received.size(), text.size());
    EXPECT_TRUE(received.ends_with(text));
    EXPECT_EQ(received.find_first_not_of('.'), received.size() - text.size());
}

// With a limit, an output that takes nothing is given up on: the call
// returns, having written nothing.
TEST(WriteFully, GivesUpOnAStalledOutputPastItsLimit) {
    for (const int flags : {0, O_NONBLOCK}) {
        Pipe pipe(O_NONBLOCK);
        fill(pipe);
        fcntl(pipe.writer(), F_SETFL, flags);
        EXPECT_FALSE(write_fully(pipe.writer(), "\x1b[0m", 10)) << "flags " << flags;
    }
}

// What a pipe gives: all there is now when it does not block, else all
// until its writer closes it.
std::string read_pipe(int fd) {
    std::string got;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// In packet mode each write(2) reaches the reader as one packet.
TEST(TerminalOutput, SendsAWholeFrameInOneWrite) {
    Pipe pipe(O_DIRECT | O_NONBLOCK);
    const auto& example = testing::WORKED_EXAMPLE;
    testing::DrawingConsole same;
    draw_board(same, example.board, example.move_points, example.total_score);
    const std::string frame = same.output().take_frame();
    ASSERT_TRUE(frame.ends_with("\x1b[J\x1b[?25h\x1b[?2026l"));
    ASSERT_LT(frame.size(), 4096U) << "larger than one packet";
    testing::DrawingConsole console;
    draw_board(console, example.board, example.move_points, example.total_score);

    flush_to(console.output(), pipe.writer());

    char packet[8192];
    const ssize_t first = read(pipe.reader(), packet, sizeof packet);
    ASSERT_GT(first, 0);
    EXPECT_EQ(std::string(packet, static_cast<std::size_t>(first)), frame);
    EXPECT_EQ(read(pipe.reader(), packet, sizeof packet), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(console.output().pending(), "");
}

// What a terminal is left in after `bytes`, as far as the game changes it.
struct LeftModes {
    bool synchronized_update = false;  // the terminal holds back what it shows
    bool cursor_visible = true;
    bool own_colours = true;
};

LeftModes modes_after(std::string_view bytes) {
    LeftModes modes;
    // A sequence cut short changes nothing.
    for (const testing::OutputPiece& piece : testing::read_output(bytes)) {
        if (piece.kind != testing::OutputPiece::Kind::control) {
            continue;
        }
        const std::string_view parameters = piece.parameters;
        const char final_byte = piece.final_byte;
        if (final_byte == 'm') {
            modes.own_colours = parameters.empty() || parameters == "0";
        } else if (parameters == "?2026" && (final_byte == 'h' || final_byte == 'l')) {
            modes.synchronized_update = final_byte == 'h';
        } else if (parameters == "?25" && (final_byte == 'h' || final_byte == 'l')) {
            modes.cursor_visible = final_byte == 'h';
        }
    }
    return modes;
}

// A signal may end the game after any byte of a frame has gone out; what is
// sent then must leave the terminal showing its screen, cursor and colours.
TEST(TerminalOutput, RestoringAfterAnyPartOfAFrameLeavesTheTerminalAsItWas) {
    Pipe pipe(O_NONBLOCK);
    testing::DrawingConsole console;
    const auto& example = testing::WORKED_EXAMPLE;
    draw_board(console, example.board, example.move_points, example.total_score);
    flush_to(console.output(), pipe.writer());
    const std::string frame = read_pipe(pipe.reader());
    ASSERT_TRUE(modes_after(frame.substr(0, frame.size() / 2)).synchronized_update);

    for (std::size_t cut = 0; cut <= frame.size(); ++cut) {
        const LeftModes modes = modes_after(frame.substr(0, cut) + std::string(TERMINAL_RESTORE));
        ASSERT_FALSE(modes.synchronized_update) << "cut after " << cut << " bytes";
        ASSERT_TRUE(modes.cursor_visible) << "cut after " << cut << " bytes";
        ASSERT_TRUE(modes.own_colours) << "cut after " << cut << " bytes";
    }
}

// Spins until `condition` holds; false if it has not within the bound the
// terminal tests give any wait.
template <typename Condition>
bool spin_until(Condition condition) {
    const auto give_up = std::chrono::steady_clock::now() + testing::GIVE_UP_AFTER;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// What a write(2) did that a signal ended: the bytes it had written.
struct CutWrite {
    bool seen = false;
    std::uint64_t bytes = 0;
};

// Waits until `thread` is blocked in write(2), interrupts it with SIGUSR1,
// and waits until that write has returned and the next one is blocked.
CutWrite interrupt_blocked_write(pthread_t thread, pid_t thread_id) {
    const auto is_writing = [&] { return testing::blocked_in_syscall(thread_id) == SYS_write; };
    if (!spin_until(is_writing)) {
        return {};
    }
    const testing::WriteTally before = testing::thread_write_tally(thread_id);
    pthread_kill(thread, SIGUSR1);
    testing::WriteTally after;
    const bool returned = spin_until([&] {
        after = testing::thread_write_tally(thread_id);
        return after.calls > before.calls && is_writing();
    });
    if (!returned || after.calls != before.calls + 1) {
        return {};
    }
    return {true, after.bytes - before.bytes};
}

// A write(2) blocked on a full pipe is ended by a signal: cut short when it
// has written something, failed with EINTR when not. The flush must go on
// either way and the text arrive whole. The first write fills the pipe and
// blocks, so the first signal cuts it short; the next write finds the pipe
// still full, so the second signal fails it.
TEST(TerminalOutput, FinishesAFlushThatSignalsCutShort) {
    struct sigaction interrupting {};
    interrupting.sa_handler = [](int) {};
    sigemptyset(&interrupting.sa_mask);
    interrupting.sa_flags = 0;  // no SA_RESTART: the write returns early
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &interrupting, &previous), 0);

    Pipe pipe;
    TerminalOutput output;
    const std::string text(1 << 20, 'x');
    output.write(text);
    const pthread_t writer = pthread_self();
    const auto writer_id = static_cast<pid_t>(syscall(SYS_gettid));
    CutWrite cut_short;
    CutWrite failed;
    std::string received;
    std::thread interrupter([&] {
        cut_short = interrupt_blocked_write(writer, writer_id);
        failed = interrupt_blocked_write(writer, writer_id);
        received = read_pipe(pipe.reader());
    });
    flush_to(output, pipe.writer());
    pipe.close_writer();
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);

    ASSERT_TRUE(cut_short.seen) << "no write blocked, or none returned after the signal";
    EXPECT_GT(cut_short.bytes, 0U);
    EXPECT_LT(cut_short.bytes, text.size());
    ASSERT_TRUE(failed.seen) << "no second write blocked, or none returned after the signal";
    EXPECT_EQ(failed.bytes, 0U);
    EXPECT_EQ(received.size(), text.size());
    EXPECT_TRUE(received == text);
}

// The medium follows what the descriptor is: a terminal's window is
// measured, and anything else gets plain text.
TEST(TerminalOutputFor, APipeIsPlainTextAndATerminalGetsEscapeSequences) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    TerminalOutput into_pipe = terminal_output_for(fds[1]);
    into_pipe.clear();
    EXPECT_EQ(into_pipe.pending(), "\f");
    EXPECT_EQ(window_size(fds[1]), std::nullopt);
    close(fds[0]);
    close(fds[1]);

    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 7;
    size.ws_col = 33;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    TerminalOutput into_terminal = terminal_output_for(slave);
    into_terminal.clear();
    EXPECT_TRUE(into_terminal.end_frame().starts_with("\x1b[?2026h\x1b[?25l\x1b[H"));
    const std::optional<WindowSize> window = window_size(slave);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->rows, 7);
    EXPECT_EQ(window->columns, 33);
    close(slave);
    close(master);
}

// The window is measured at every clear: once it grows, the next frame is
// whole again.
TEST(SmallWindow, IsMeasuredAgainForEveryFrame) {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 5;
    size.ws_col = 20;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    testing::DrawingConsole console;
    console.output() = terminal_output_for(slave);
    const auto& example = testing::WORKED_EXAMPLE;

    draw_board(console, example.board, example.move_points, example.total_score);
    TerminalModel small(5, 20);
    small.play(console.output().take_frame());
    EXPECT_EQ(rows_of(small)[2], "┌──────┬──────┬─────");

    size.ws_row = 30;
    size.ws_col = 80;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    draw_board(console, example.board, example.move_points, example.total_score);
    TerminalModel screen(30, 80);
    screen.play(console.output().take_frame());
    const std::vector<std::string> rows = rows_of(screen);
    EXPECT_TRUE(std::equal(example.lines.begin(), example.lines.end(), rows.begin()));
    close(slave);
    close(master);
}

}  // namespace
}  // namespace fichas
