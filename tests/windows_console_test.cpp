// The Windows console backend with standard input and output redirected to
// files, as the game has them when it runs without a console (under Wine,
// in CI).
#include "windows_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "display.h"
#include "platform.h"
#include "screen_golden.h"
#include "text_input.h"
#include "windows_text.h"

namespace fichas {
namespace {

// A word of any length is kept.
constexpr std::size_t ANY_LENGTH = std::string::npos;

using testing::read_file;

// For its lifetime, the process's standard input reads `typed` from a file
// and its standard output goes to another, both in the C runtime's default
// text mode, as a redirected program starts with them.
class RedirectedStandardStreams {
public:
    explicit RedirectedStandardStreams(std::string_view typed) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string stem = std::string("fichas-") + test->test_suite_name() + "-" +
                                 test->name() + "-" + std::to_string(GetCurrentProcessId());
        input_path_ = std::filesystem::temp_directory_path() / (stem + "-in.txt");
        output_path_ = std::filesystem::temp_directory_path() / (stem + "-out.txt");
        std::ofstream(input_path_, std::ios::binary) << typed;

        std::fflush(stdout);
        saved_input_ = _dup(0);
        saved_output_ = _dup(1);
        replace(0, input_path_, _O_RDONLY | _O_TEXT);
        replace(1, output_path_, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT);
    }

    ~RedirectedStandardStreams() {
        std::fflush(stdout);
        _dup2(saved_output_, 1);
        _dup2(saved_input_, 0);
        _close(saved_output_);
        _close(saved_input_);
        std::filesystem::remove(input_path_);
        std::filesystem::remove(output_path_);
    }

    RedirectedStandardStreams(const RedirectedStandardStreams&) = delete;
    RedirectedStandardStreams& operator=(const RedirectedStandardStreams&) = delete;

    // What has reached standard output's file so far.
    std::string output() const { return read_file(output_path_); }

private:
    static void replace(int standard_fd, const std::filesystem::path& path, int flags) {
        const int fd = _wopen(path.c_str(), flags, _S_IREAD | _S_IWRITE);
        ASSERT_NE(fd, -1) << path;
        _dup2(fd, standard_fd);
        _close(fd);
    }

    std::filesystem::path input_path_;
    std::filesystem::path output_path_;
    int saved_input_;
    int saved_output_;
};

// Output that is not a console is the plain text a POSIX build writes off
// a terminal, with CR LF line ends.
TEST(WindowsConsoleOutput, WritesGlyphsAsUtf8AndEndsLinesWithCrLf) {
    RedirectedStandardStreams streams("");
    {
        WindowsConsole console;
        ASSERT_EQ(console.output(), WindowsConsole::Output::plain_text);
        console.write("\xDA\xC4\xC4\xBF");
        end_line(console);
        console.set_attribute(0x1F);
        console.write("    12         Total:   1236\n\n\xB3\xFF\x7F\r");
    }
    // The last line is ended at the end, as input from a file echoes no Enter.
    EXPECT_EQ(streams.output(), "┌──┐\r\n    12         Total:   1236\r\n\r\n│\u00A0\x7F\r\r\n");
}

TEST(WindowsConsoleOutput, LeavesStandardOutputInTextMode) {
    RedirectedStandardStreams streams("");
    { WindowsConsole console; }
    std::fputs("a\n", stdout);
    std::fflush(stdout);
    EXPECT_EQ(streams.output(), "a\r\n");
}

// Nothing could change on the screen before the game waits for the player.
TEST(WindowsConsoleOutput, HoldsOutputUntilTheGameWaits) {
    RedirectedStandardStreams streams("n\n");
    WindowsConsole console;
    console.write("antes");
    console.set_attribute(0x1F);
    end_line(console);
    console.write("Quieres cargar una partida [S/N]? ");
    EXPECT_EQ(streams.output(), "");
    console.read_byte();
    EXPECT_EQ(streams.output(), "antes\r\nQuieres cargar una partida [S/N]? ");
}

TEST(WindowsConsoleOutput, WritesAFormFeedForEachClear) {
    RedirectedStandardStreams streams("");
    {
        WindowsConsole console;
        console.write("antes");
        console.clear();
        console.write("despues");
        console.clear();
    }
    EXPECT_EQ(streams.output(), "antes\fdespues\f");
}

TEST(WindowsConsoleInput, TypedLinesArriveWithLfLineEnds) {
    RedirectedStandardStreams streams("  s\r\npartida.txt\r\n");
    WindowsConsole console;
    EXPECT_EQ(read_nonblank(console), 's');
    EXPECT_EQ(console.read_byte(), '\n');
    EXPECT_EQ(read_word(console, ANY_LENGTH), "partida.txt");
    EXPECT_EQ(console.peek_byte(), '\n');
    EXPECT_EQ(console.read_byte(), '\n');
    EXPECT_EQ(console.read_byte(), END_OF_INPUT);
}

TEST(WindowsConsoleInput, TakesBytesOfEveryValue) {
    RedirectedStandardStreams streams("\xA4\xFF\x01\n");
    WindowsConsole console;
    EXPECT_EQ(console.read_byte(), 0xA4);
    EXPECT_EQ(console.read_byte(), 0xFF);
    EXPECT_EQ(console.read_byte(), 0x01);
    EXPECT_EQ(console.read_byte(), '\n');
}

// Nothing in a file was typed ahead: every byte of it is an answer.
TEST(WindowsConsoleInput, SyncKeepsEveryByteOfAFile) {
    RedirectedStandardStreams streams("s resto de la linea\nN\n");
    WindowsConsole console;
    EXPECT_EQ(console.read_byte(), 's');
    console.sync();
    EXPECT_EQ(read_word(console, ANY_LENGTH), "resto");
    console.sync();
    EXPECT_EQ(read_word(console, ANY_LENGTH), "de");
}

TEST(WindowsConsoleInput, EndsWithStandardInput) {
    RedirectedStandardStreams streams("n");
    WindowsConsole console;
    EXPECT_EQ(console.read_byte(), 'n');
    EXPECT_EQ(console.peek_byte(), END_OF_INPUT);
    EXPECT_EQ(console.read_byte(), END_OF_INPUT);
    console.sync();
    EXPECT_EQ(console.read_byte(), END_OF_INPUT);
}

TEST(WindowsConsoleInput, FlushesOutputBeforeWaitingForALine) {
    RedirectedStandardStreams streams("n\n");
    WindowsConsole console;
    console.write("Quieres cargar una partida [S/N]? ");
    console.read_byte();
    EXPECT_EQ(streams.output(), "Quieres cargar una partida [S/N]? ");
}

// A file's bytes are keys as a terminal sends them, decoded without waiting,
// as the POSIX build decodes piped input; then the keys end.
TEST(WindowsConsoleKeys, ComeFromAFileAsATerminalsBytes) {
    RedirectedStandardStreams streams("\033[Ax\033\033[D\xC3\xB1");
    WindowsConsole console;
    console.write("teclas");
    for (const int code : {ARROW_PREFIX, UP_SCAN_CODE, int{'x'}, ESCAPE_CODE, ARROW_PREFIX,
                           LEFT_SCAN_CODE, 0, END_OF_INPUT, END_OF_INPUT}) {
        EXPECT_EQ(console.read_key(), code);
    }
    EXPECT_EQ(streams.output(), "teclas");
}

// Keys and answers share the file: what a key leaves unread is the next
// answer's.
TEST(WindowsConsoleKeys, LeaveTheRestToTheAnswers) {
    RedirectedStandardStreams streams("\033n\n");
    WindowsConsole console;
    EXPECT_EQ(console.read_key(), ESCAPE_CODE);
    console.sync();
    EXPECT_EQ(read_nonblank(console), 'n');
}

// A whole screen reaches standard output as UTF-8, after a form feed, each
// line end as CR LF.
TEST(WindowsConsoleDrawing, SendsTheScreenAsPlainText) {
    const auto& example = testing::WORKED_EXAMPLE;
    RedirectedStandardStreams streams("");
    {
        WindowsConsole console;
        draw_board(console, example.board, example.move_points, example.total_score);
    }
    std::string expected = "\f";
    for (const std::string_view line : example.lines) {
        expected += std::string(line) + "\r\n";
    }
    EXPECT_EQ(streams.output(), expected);
}

TEST(CurrentTime, CountsSecondsSinceTheEpoch) {
    using std::chrono::seconds;
    using std::chrono::system_clock;
    const auto before = std::chrono::floor<seconds>(system_clock::now().time_since_epoch());
    const std::int64_t now = current_time();
    const auto after = std::chrono::ceil<seconds>(system_clock::now().time_since_epoch());
    EXPECT_LE(before.count(), now);
    EXPECT_LE(now, after.count());
}

}  // namespace
}  // namespace fichas
