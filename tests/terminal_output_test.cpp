#include "terminal_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <thread>

#include "code_page_437.h"
#include "display.h"
#include "drawing_console.h"
#include "process_info.h"
#include "pseudo_terminal.h"
#include "screen_golden.h"
#include "terminal_console.h"
#include "terminal_io.h"

namespace fichas {
namespace {

using namespace std::string_literals;

std::string sent_for(void (*steps)(TerminalOutput&)) {
    TerminalOutput output;
    steps(output);
    return output.pending();
}

std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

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

struct AttributeCase {
    Attribute word;
    std::string_view sgr;
};

class AttributeColours : public ::testing::TestWithParam<AttributeCase> {};

// The first colours sent name both text and background.
TEST_P(AttributeColours, BecomeOneSgrBeforeTheText) {
    TerminalOutput output;
    output.set_attribute(GetParam().word);
    output.write("x");
    EXPECT_EQ(output.pending(), "\x1b[" + std::string(GetParam().sgr) + "mx");
}

INSTANTIATE_TEST_SUITE_P(
    Words, AttributeColours,
    ::testing::Values(
        // Text colours on black, in the console's bit order blue 1, green 2, red 4.
        AttributeCase{0x00, "30;40"}, AttributeCase{0x01, "34;40"}, AttributeCase{0x02, "32;40"},
        AttributeCase{0x03, "36;40"}, AttributeCase{0x04, "31;40"}, AttributeCase{0x05, "35;40"},
        AttributeCase{0x06, "33;40"}, AttributeCase{0x07, "37;40"}, AttributeCase{0x08, "90;40"},
        AttributeCase{0x09, "94;40"}, AttributeCase{0x0A, "92;40"}, AttributeCase{0x0B, "96;40"},
        AttributeCase{0x0C, "91;40"}, AttributeCase{0x0D, "95;40"}, AttributeCase{0x0E, "93;40"},
        AttributeCase{0x0F, "97;40"},
        // Every background the cells use, under bright white text.
        AttributeCase{0x1F, "97;44"}, AttributeCase{0x2F, "97;42"}, AttributeCase{0x3F, "97;46"},
        AttributeCase{0x4F, "97;41"}, AttributeCase{0x5F, "97;45"}, AttributeCase{0x6F, "97;43"},
        AttributeCase{0x7F, "97;47"}, AttributeCase{0x8F, "97;100"}, AttributeCase{0x9F, "97;104"},
        AttributeCase{0xAF, "97;102"}, AttributeCase{0xBF, "97;106"}, AttributeCase{0xCF, "97;101"},
        AttributeCase{0xDF, "97;105"}, AttributeCase{0xEF, "97;103"}, AttributeCase{0xFF, "97;107"},
        // Above 0xFF: black on bright white, whatever the low bits say.
        AttributeCase{0x100, "30;107"}, AttributeCase{0x10F, "30;107"},
        AttributeCase{0x1EF, "30;107"}, AttributeCase{0xFFFF, "30;107"}));

struct GlyphCase {
    char cp437;
    std::string_view utf8;
};

class GlyphBytes : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphBytes, BecomeTheirBoxDrawingCharacter) {
    TerminalOutput output;
    output.write(std::string(1, GetParam().cp437));
    EXPECT_EQ(output.pending(), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Grid, GlyphBytes,
                         ::testing::Values(GlyphCase{'\xDA', "\xE2\x94\x8C"},    // ┌ U+250C
                                           GlyphCase{'\xC2', "\xE2\x94\xAC"},    // ┬ U+252C
                                           GlyphCase{'\xBF', "\xE2\x94\x90"},    // ┐ U+2510
                                           GlyphCase{'\xC3', "\xE2\x94\x9C"},    // ├ U+251C
                                           GlyphCase{'\xC5', "\xE2\x94\xBC"},    // ┼ U+253C
                                           GlyphCase{'\xB4', "\xE2\x94\xA4"},    // ┤ U+2524
                                           GlyphCase{'\xC0', "\xE2\x94\x94"},    // └ U+2514
                                           GlyphCase{'\xC1', "\xE2\x94\xB4"},    // ┴ U+2534
                                           GlyphCase{'\xD9', "\xE2\x94\x98"},    // ┘ U+2518
                                           GlyphCase{'\xC4', "\xE2\x94\x80"},    // ─ U+2500
                                           GlyphCase{'\xB3', "\xE2\x94\x82"}));  // │ U+2502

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

struct TypedCase {
    const char* name;
    std::string_view utf8;
    std::string_view cp437;
};

void PrintTo(const TypedCase& param, std::ostream* out) { *out << param.name; }

class TypedText : public ::testing::TestWithParam<TypedCase> {};

// Written back through the output, typed text shows as it was typed.
TEST_P(TypedText, BecomesTheCodePagesBytes) {
    const std::string cp437 = cp437_from_utf8(GetParam().utf8);
    EXPECT_EQ(cp437, GetParam().cp437);
    if (GetParam().cp437.find('?') == std::string_view::npos) {
        TerminalOutput output;
        output.write(cp437);
        EXPECT_EQ(output.pending(), GetParam().utf8);
    }
}

INSTANTIATE_TEST_SUITE_P(Typed, TypedText,
                         ::testing::Values(TypedCase{"Ascii", "partida.txt", "partida.txt"},
                                           TypedCase{"SpanishLetters", "año_ÑÜ¿¡áéíóú",
                                                     "a\xA4o_\xA5\x9A\xA8\xAD\xA0\x82\xA1\xA2\xA3"},
                                           TypedCase{"NotInTheCodePage", "€Á", "??"},
                                           TypedCase{"FourBytes",
                                                     "\xF0\x9F\x8E\xB2"
                                                     "x",
                                                     "?x"},
                                           TypedCase{"CutShort", "a\xC3", "a?"},
                                           TypedCase{"StrayContinuation",
                                                     "\x80"
                                                     "a",
                                                     "?a"},
                                           TypedCase{"OverlongEsc", "\xC0\x9B[41m", "??[41m"},
                                           TypedCase{"OverlongSlash", "\xE0\x80\xAF", "???"},
                                           TypedCase{"Surrogate", "\xED\xA0\x80", "???"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EchoCase {
    const char* name;
    std::size_t column;
    std::string_view typed;
    std::string_view shown;
};

void PrintTo(const EchoCase& param, std::ostream* out) { *out << param.name; }

class TypedEcho : public ::testing::TestWithParam<EchoCase> {};

TEST_P(TypedEcho, ShowsAsTheTerminalEchoedIt) {
    EXPECT_EQ(echo_as_shown(GetParam().typed, GetParam().column), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Typed, TypedEcho,
                         ::testing::Values(EchoCase{"PlainLine", 34, "s\n", "s\n"},
                                           EchoCase{"Esc", 0, "a\x1b[41mb", "a^[[41mb"},
                                           EchoCase{"CtrlAAndDel", 0, "\x01\x7f", "^A^?"},
                                           EchoCase{"TabFromTheQuestion", 34, "\tx", "      x"},
                                           EchoCase{"TabOnAStop", 8, "\tx", "        x"},
                                           EchoCase{"TabAfterACaretForm", 5, "\x1b\tx", "^[ x"},
                                           EchoCase{"TabsAfterALineEnd", 3, "a\n\tb\tc",
                                                    "a\n        b       c"},
                                           EchoCase{"CarriageReturn", 0, "a\rb", "a^Mb"},
                                           EchoCase{"SpanishLetter", 0, "ñ\t", "\xA4       "}),
                         [](const auto& info) { return std::string(info.param.name); });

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

TEST(TerminalOutput, PassesAsciiThroughAndErasesTheRestOfEachLine) {
    TerminalOutput output;
    output.write("Total: 12\nUsa las teclas");
    EXPECT_EQ(output.pending(), "Total: 12\x1b[K\nUsa las teclas");
}

TEST(TerminalOutput, LeavesTheTerminalsColoursUntilAnAttributeIsSet) {
    EXPECT_EQ(sent_for([](TerminalOutput& o) { o.write("Quieres cargar? "); }), "Quieres cargar? ");
}

TEST(TerminalOutput, SendsOnlyTheColourThatChanges) {
    EXPECT_EQ(sent_for([](TerminalOutput& o) {
                  o.set_attribute(0x0F);
                  o.write("a");
                  o.set_attribute(0x0F);
                  o.write("b");
                  o.set_attribute(0x1F);
                  o.write("c");
                  o.set_attribute(0x17);
                  o.write("d");
                  o.set_attribute(0x2E);
                  o.write("e");
              }),
              "\x1b[97;40ma"
              "b"
              "\x1b[44mc"
              "\x1b[37md"
              "\x1b[93;42me"s);
}

// A tile beyond the palette on the normal colours is those colours swapped:
// reverse video, then its end with whatever else changes.
TEST(TerminalOutput, SwapsTheColoursInForceWithReverseVideo) {
    EXPECT_EQ(sent_for([](TerminalOutput& o) {
                  o.set_attribute(0x0F);
                  o.write("|");
                  o.set_attribute(0x10F);
                  o.write(" 65536 ");
                  o.set_attribute(0x0F);
                  o.write("|");
                  o.set_attribute(0x1EF);
                  o.write("a");
                  o.set_attribute(0x1F);
                  o.write("b");
                  o.set_attribute(0x100);
                  o.write("c");
              }),
              "\x1b[97;40m|"
              "\x1b[7m 65536 "
              "\x1b[27m|"
              "\x1b[7ma"
              "\x1b[27;44mb"
              "\x1b[30;107mc"s);
}

TEST(TerminalOutput, SendsNothingForAChangeUndoneBeforeAnyText) {
    EXPECT_EQ(sent_for([](TerminalOutput& o) {
                  o.set_attribute(0x0F);
                  o.write("|");
                  o.set_attribute(0x0F);  // an empty cell's inside
                  o.write("      ");
                  o.set_attribute(0x0F);
                  o.set_attribute(0x4F);  // nothing written in it
                  o.set_attribute(0x0F);
                  o.write("|");
              }),
              "\x1b[97;40m|      |");
}

TEST(TerminalOutput, SetsTheColoursBeforeErasingSoTheErasePaintsInThem) {
    EXPECT_EQ(sent_for([](TerminalOutput& o) {
                  o.set_attribute(0x1F);
                  o.write("\n");
              }),
              "\x1b[97;44m\x1b[K\n");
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

// A clear draws the next frame over the old one from the top-left corner,
// inside synchronized output and with the cursor hidden; the flush that
// sends the frame erases what is left below it.
TEST(TerminalOutput, FramesADrawingBetweenClearAndFlush) {
    Pipe pipe(O_NONBLOCK);
    TerminalOutput output;
    output.write("before\n");
    flush_to(output, pipe.writer());
    EXPECT_EQ(read_pipe(pipe.reader()), "before\x1b[K\n");

    output.clear();
    output.write("a");
    output.clear();  // drawn again before anything was sent: the first never shows
    output.set_attribute(0x0F);
    output.write("b\n");
    flush_to(output, pipe.writer());
    EXPECT_EQ(read_pipe(pipe.reader()),
              "\x1b[?2026h\x1b[?25l\x1b[H\x1b[97;40mb\x1b[K\n\x1b[J\x1b[?25h\x1b[?2026l");
}

// The echo of what the player types shows in the colours set last.
TEST(TerminalOutput, SendsAColourSetLastWhenFlushing) {
    Pipe pipe(O_NONBLOCK);
    TerminalOutput output;
    output.set_attribute(0x0F);
    flush_to(output, pipe.writer());
    EXPECT_EQ(read_pipe(pipe.reader()), "\x1b[97;40m");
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

// Five cells with a colour, each on three lines, and the normal colour
// once at the start: every other attribute change of the drawing keeps the
// colour and costs nothing.
TEST(TerminalOutput, SendsTheWorkedExamplesColoursOnlyWhereTheyChange) {
    testing::DrawingConsole console;
    const auto& example = testing::WORKED_EXAMPLE;
    draw_board(console, example.board, example.move_points, example.total_score);
    const std::string frame = console.output().take_frame();

    std::size_t sgr_count = 0;
    std::string_view previous_sgr;
    for (const testing::OutputPiece& piece : testing::read_output(frame)) {
        if (piece.kind == testing::OutputPiece::Kind::control && piece.final_byte == 'm') {
            ++sgr_count;
            EXPECT_NE(piece.bytes, previous_sgr) << "repeated as colour " << sgr_count;
            previous_sgr = piece.bytes;
        }
    }
    EXPECT_EQ(sgr_count, 31U);
    EXPECT_EQ(count_of(frame, "\x1b[97;40m"), 1U);
    EXPECT_EQ(count_of(frame, "\x1b[44m"), 3U);
    EXPECT_EQ(count_of(frame, "\x1b[106m"), 3U);
    EXPECT_EQ(count_of(frame, "\x1b[40m"), 15U);
    EXPECT_EQ(count_of(frame, "\x1b[K\n"), 21U);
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

}  // namespace
}  // namespace fichas
