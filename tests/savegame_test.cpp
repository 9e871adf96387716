/*
 * Tests load_game, which reads a file name typed at the console, opens that file and reads a side,
 * sixteen cells and a total into the caller's board and total, setting `loaded`. Each case writes
 * a file into a temporary directory, types its path through a recording console and compares an
 * Outcome: the flag, the board as text and the total. Fields start at 77, so a test can tell which
 * ones the loader wrote. A refused file leaves all three as the call found them, while a file that
 * ends early keeps each value read before the failing number.
 */
#include "savegame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "board_notation.h"
#include "game_texts.h"
#include "recording_console.h"
#include "saved_game_files.h"
#include "temporary_directory.h"
#include "text_input.h"

namespace fichas {
namespace {

// A word of any length is kept.
constexpr std::size_t ANY_LENGTH = std::string::npos;

using namespace std::string_literals;
using testing::board_text;
using testing::parse_board;
using testing::TemporaryDirectory;
using testing::WORKED_EXAMPLE_FILE;

// The prompt is the whole of what a load writes, as the first test checks.
constexpr std::string_view PROMPT = testing::FILE_PROMPT;

const std::string EXAMPLE_BOARD = "2 _ _ 4 / _ 8 _ _ / 16 _ 2 _ / _ _ _ 32";
// The total the worked example's file ends with.
constexpr std::int32_t EXAMPLE_TOTAL = 164;

// What the fields hold before the call. None of the files below holds these
// numbers, so a field the loader left alone shows as such.
constexpr std::int32_t UNTOUCHED = 77;
// untouched_board() as board_text writes it: all sixteen cells hold 77.
const std::string UNTOUCHED_BOARD = "77 77 77 77 / 77 77 77 77 / 77 77 77 77 / 77 77 77 77";

struct Outcome {
    bool loaded;
    std::string board;  // as board_text() writes it
    std::int32_t total;
};

// Lets gtest print an Outcome when an EXPECT_EQ fails.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    return out << "{loaded " << outcome.loaded << ", board " << outcome.board << ", total "
               << outcome.total << "}";
}

bool operator==(const Outcome& a, const Outcome& b) {
    return a.loaded == b.loaded && a.board == b.board && a.total == b.total;
}

// A refused load: not loaded, and the board and total as the call found them.
const Outcome REFUSED{false, UNTOUCHED_BOARD, UNTOUCHED};
// A full load of the worked example.
const Outcome EXAMPLE_LOADED{true, EXAMPLE_BOARD, EXAMPLE_TOTAL};

Board untouched_board() {
    Board board;
    board.fill(UNTOUCHED);
    return board;
}

// Runs the loader the way the game loop does, `loaded` false before the call.
Outcome load(Console& console, Board board = untouched_board(), std::int32_t total = UNTOUCHED) {
    bool loaded = false;
    load_game(console, board, loaded, total);
    return {loaded, board_text(board), total};
}

Outcome load_typing(std::vector<std::string> typing) {
    RecordingConsole console(std::move(typing));
    return load(console);
}

class LoadGame : public ::testing::Test {
protected:
    // Loads a file holding `contents`, its name typed at the prompt.
    Outcome load_contents(std::string_view contents) const {
        // The file is written into the fixture's directory and its full path typed with a line
        // end.
        return load_typing({directory_.write_file("partida.txt", contents) + "\n"});
    }

    TemporaryDirectory directory_;
};

// The prompt, then sync, then the name is read on the prompt's line.
TEST_F(LoadGame, PromptsOnTheSameLineAndSyncsBeforeReadingTheName) {
    const std::string path = directory_.write_file("partida.txt", WORKED_EXAMPLE_FILE);
    RecordingConsole console({path + "\n"});
    EXPECT_EQ(load(console), EXAMPLE_LOADED);

    // The prompt must be written before the console syncs, so it shows before the loader waits;
    // typing_left of 0 shows the single typed line was used up.
    EXPECT_EQ(console.text(), PROMPT);
    const auto& events = console.events();
    const auto prompt = std::find_if(events.begin(), events.end(), [](const auto& event) {
        return event.kind == RecordingConsole::Event::Kind::text;
    });
    const auto sync = std::find_if(events.begin(), events.end(), [](const auto& event) {
        return event.kind == RecordingConsole::Event::Kind::sync;
    });
    ASSERT_NE(prompt, events.end());
    ASSERT_NE(sync, events.end());
    EXPECT_LT(prompt, sync);
    EXPECT_EQ(console.typing_left(), 0U);
}

// What was typed after the answer to the load question never names the file.
TEST_F(LoadGame, DiscardsTheRestOfTheAnswerLine) {
    // This file holds side 4, sixteen 2s and total 5; if the loader took its name from the rest of
    // the answer line, the outcome would show those instead of the example.
    const std::string other =
        directory_.write_file("otra.txt", "4 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 5");
    const std::string path = directory_.write_file("partida.txt", WORKED_EXAMPLE_FILE);
    RecordingConsole console({"s " + other + "\n", path + "\n"});
    // read_nonblank takes the 's' as the load question's answer; the loader must then skip "
    // otra.txt" and read the next line.
    ASSERT_EQ(read_nonblank(console), 's');
    EXPECT_EQ(load(console), EXAMPLE_LOADED);
}

// Cells and total take any 32-bit integer as written, in base ten.
TEST_F(LoadGame, TakesEveryValueAsItIs) {
    // Worked: "010" loads as 10, so there is no octal reading, "-0" as 0 and "+2" as 2; cells of 1
    // print as "_" and the total is -5.
    EXPECT_EQ(load_contents("4  0 3 -8 010  +2 -0 2147483647 -2147483648  1 1 1 1  2048 7 1 1  -5"),
              (Outcome{true, "0 3 -8 10 / 2 0 2147483647 -2147483648 / _ _ _ _ / 2048 7 _ _", -5}));
}

// The game loop empties the board and zeroes the total before the call, so a
// file that ends early loads the numbers it has and leaves the rest empty.
TEST_F(LoadGame, AShortFileLeavesTheGameLoopsEmptyBoard) {
    // Filled as the game loop fills it, unlike the 77s of the other tests.
    Board board;
    board.fill(EMPTY_CELL);
    const std::string path = directory_.write_file("corta.txt", "4\n2 1 1 4\n1 8\n");
    RecordingConsole console({path + "\n"});
    // The file stops after the sixth cell, so cells seven to sixteen keep the empty fill and the
    // total stays 0, yet `loaded` is true.
    EXPECT_EQ(load(console, board, 0), (Outcome{true, "2 _ _ 4 / _ 8 _ _ / _ _ _ _ / _ _ _ _", 0}));
}

struct FileCase {
    const char* description;
    std::string contents;
    Outcome outcome;
};

std::ostream& operator<<(std::ostream& out, const FileCase& file_case) {
    return out << file_case.description;
}

// The fixture gives the temporary directory; each FileCase holds the file's contents and the
// Outcome they must give.
class LoadGameFile : public LoadGame, public ::testing::WithParamInterface<FileCase> {};

TEST_P(LoadGameFile, GivesItsOutcome) {
    EXPECT_EQ(load_contents(GetParam().contents), GetParam().outcome);
}

// The worked example's cells on one line, reused with other sides, totals and layouts.
const std::string SIXTEEN_CELLS = "2 1 1 4 1 8 1 1 16 1 2 1 1 1 1 32";

// These files differ from the worked example only in blanks, line ends, the spelling of the side,
// or what follows the total; each loads the example board and 164. Reading stops at the total, so
// nothing after it changes the outcome, not even a second game, NUL bytes or an overflowing
// number.
INSTANTIATE_TEST_SUITE_P(
    WorkedExample, LoadGameFile,
    ::testing::Values(
        FileCase{"six lines", std::string(WORKED_EXAMPLE_FILE), EXAMPLE_LOADED},
        FileCase{"one line", "4 " + SIXTEEN_CELLS + " 164", EXAMPLE_LOADED},
        FileCase{"one number to a line",
                 "4\n2\n1\n1\n4\n1\n8\n1\n1\n16\n1\n2\n1\n1\n1\n1\n32\n164\n", EXAMPLE_LOADED},
        FileCase{"tabs and CR LF",
                 "4\r\n2\t1\t1\t4\r\n1\t8\t1\t1\r\n16\t1\t2\t1\r\n1\t1\t1\t32\r\n164\r\n",
                 EXAMPLE_LOADED},
        FileCase{"every blank, blank lines first and no line end last",
                 "\n\r\n \t\v\f4\v2 1 1 4\f1 8 1 1\t\t16 1 2 1\r1 1 1 32   164", EXAMPLE_LOADED},
        FileCase{"side 04", "04 " + SIXTEEN_CELLS + " 164", EXAMPLE_LOADED},
        FileCase{"side +4", "+4 " + SIXTEEN_CELLS + " 164", EXAMPLE_LOADED},
        FileCase{"side +0004", "+0004 " + SIXTEEN_CELLS + " 164", EXAMPLE_LOADED},
        FileCase{"more numbers after the total", std::string(WORKED_EXAMPLE_FILE) + "8 8 8\n",
                 EXAMPLE_LOADED},
        FileCase{"words after the total", std::string(WORKED_EXAMPLE_FILE) + "fin de la partida\n",
                 EXAMPLE_LOADED},
        FileCase{"a second saved game after the total",
                 std::string(WORKED_EXAMPLE_FILE) + "4 " + "2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 0\n",
                 EXAMPLE_LOADED},
        FileCase{"NUL bytes and an overflow after the total",
                 std::string(WORKED_EXAMPLE_FILE) + "\0\0 99999999999"s, EXAMPLE_LOADED},
        FileCase{"text right after the total's digits", "4 " + SIXTEEN_CELLS + " 164abc",
                 EXAMPLE_LOADED}));

// The side must read as the number 4, or nothing is written and `loaded` stays false. That refuses
// no number at all, other values, numbers that would wrap to 4 in 32 bits, a sign apart from its
// digits, "0x4" read as 0, and a leading dot.
INSTANTIATE_TEST_SUITE_P(
    Refused, LoadGameFile,
    ::testing::Values(
        FileCase{"an empty file", "", REFUSED}, FileCase{"only blanks", " \r\n\t\n", REFUSED},
        FileCase{"letters", "cuatro " + SIXTEEN_CELLS + " 164", REFUSED},
        FileCase{"side 0", "0 " + SIXTEEN_CELLS + " 164", REFUSED},
        FileCase{"side 3", "3 2 1 4 1 8 1 16 1 2 164", REFUSED},
        FileCase{"side 5", "5 " + SIXTEEN_CELLS + " 1 1 1 1 1 1 1 1 1 164", REFUSED},
        FileCase{"side 16", "16 " + SIXTEEN_CELLS + " 164", REFUSED},
        FileCase{"side -4", "-4 " + SIXTEEN_CELLS + " 164", REFUSED},
        FileCase{"side 2^32 + 4, which is 4 cut to 32 bits", "4294967300 " + SIXTEEN_CELLS + " 164",
                 REFUSED},
        FileCase{"side -(2^32) + 4, which is 4 cut to 32 bits",
                 "-4294967292 " + SIXTEEN_CELLS + " 164", REFUSED},
        FileCase{"side of 40 digits", "4000000000000000000000000000000000000004 " + SIXTEEN_CELLS,
                 REFUSED},
        FileCase{"a NUL byte before the side", "\0"s + std::string(WORKED_EXAMPLE_FILE), REFUSED},
        FileCase{"a sign apart from its digits", "+ 4 " + SIXTEEN_CELLS, REFUSED},
        FileCase{"a lone sign", "-", REFUSED},
        FileCase{"side 0x4, read as 0", "0x4 " + SIXTEEN_CELLS, REFUSED},
        FileCase{"side .4", ".4 " + SIXTEEN_CELLS + " 164", REFUSED}));

// Once a read fails no later read gives a value: the fields from the failed
// one on keep what they held before the call.
INSTANTIATE_TEST_SUITE_P(
    EndsEarly, LoadGameFile,
    ::testing::Values(
        FileCase{"only the side", "4\n", {true, UNTOUCHED_BOARD, UNTOUCHED}},
        FileCase{"side 4.0", "4.0 " + SIXTEEN_CELLS + " 164", {true, UNTOUCHED_BOARD, UNTOUCHED}},
        FileCase{"a row and a half",
                 "4\n2 1 1 4\n1 8\n",
                 {true, "2 _ _ 4 / _ 8 77 77 / 77 77 77 77 / 77 77 77 77", UNTOUCHED}},
        FileCase{"no total", "4 " + SIXTEEN_CELLS, {true, EXAMPLE_BOARD, UNTOUCHED}},
        FileCase{"a word among the cells",
                 "4 2 1 uno 4 1 8 1 1 16 1 2 1 1 1 1 32 164",
                 {true, "2 _ 77 77 / 77 77 77 77 / 77 77 77 77 / 77 77 77 77", UNTOUCHED}},
        FileCase{"a decimal point among the cells",
                 "4 2 1 1 4.5 1 8 1 1 16 1 2 1 1 1 1 32 164",
                 {true, "2 _ _ 4 / 77 77 77 77 / 77 77 77 77 / 77 77 77 77", UNTOUCHED}},
        FileCase{"a cell above the 32-bit range",
                 "4 2 2147483648 8 1 1 1 1 1 1 1 1 1 1 1 1 1 164",
                 {true, "2 77 77 77 / 77 77 77 77 / 77 77 77 77 / 77 77 77 77", UNTOUCHED}},
        FileCase{"a cell below the 32-bit range",
                 "4 -2147483649 8 1 1 1 1 1 1 1 1 1 1 1 1 1 1 164",
                 {true, UNTOUCHED_BOARD, UNTOUCHED}},
        FileCase{"a total above the 32-bit range",
                 "4 " + SIXTEEN_CELLS + " 99999999999",
                 {true, EXAMPLE_BOARD, UNTOUCHED}},
        FileCase{"a total below the 32-bit range",
                 "4 " + SIXTEEN_CELLS + " -2147483649",
                 {true, EXAMPLE_BOARD, UNTOUCHED}},
        FileCase{"a NUL byte among the cells",
                 "4 2 1\0 1 4 1 8 1 1 16 1 2 1 1 1 1 32 164"s,
                 {true, "2 _ 77 77 / 77 77 77 77 / 77 77 77 77 / 77 77 77 77", UNTOUCHED}}));

// Saved games as Windows tools write them. Every text below gives the same
// outcome in each encoding: the encoding changes how the file is read, never
// what it holds.
using Encode = std::string (*)(std::string_view text);

// Leaves the text as it is: the plain-bytes encoding.
std::string as_bytes(std::string_view text) { return std::string(text); }

// Puts the three-byte UTF-8 byte-order mark before the text.
std::string with_utf8_mark(std::string_view text) { return "\xEF\xBB\xBF" + std::string(text); }

// `text` (ASCII) as UTF-16 code units after their byte-order mark.
std::string utf16(std::string_view text, bool big_endian) {
    // "\xFE\xFF" is the big-endian UTF-16 byte-order mark and "\xFF\xFE" the little-endian one.
    std::string units = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char byte : text) {
        // Each ASCII byte becomes a two-byte unit with a zero high byte: "4" becomes NUL then '4'
        // big endian, or '4' then NUL little endian.
        units += big_endian ? "\0"s + byte : byte + "\0"s;
    }
    return units;
}

std::string utf16_little_endian(std::string_view text) { return utf16(text, false); }

std::string utf16_big_endian(std::string_view text) { return utf16(text, true); }

struct EncodingCase {
    const char* description;
    Encode encode;
};

std::ostream& operator<<(std::ostream& out, const EncodingCase& encoding) {
    return out << encoding.description;
}

class LoadGameEncoding : public LoadGame,
                         public ::testing::WithParamInterface<std::tuple<EncodingCase, FileCase>> {
};

TEST_P(LoadGameEncoding, GivesTheOutcomeOfTheText) {
    const auto& [encoding, file] = GetParam();
    // The encoding wraps the case's text; the outcome must be the one the text gives as plain
    // bytes.
    EXPECT_EQ(load_contents(encoding.encode(file.contents)), file.outcome);
}

std::string with_crlf(std::string_view text) {
    std::string crlf;
    for (const char byte : text) {
        // Each LF becomes CR LF and every other byte is copied; "4\n" becomes "4\r\n".
        crlf += byte == '\n' ? "\r\n" : std::string(1, byte);
    }
    return crlf;
}

// Combine runs each of the six texts under each of the four encodings, 24 tests in all, so every
// refusal and early end must come out the same through a mark.
INSTANTIATE_TEST_SUITE_P(
    Encodings, LoadGameEncoding,
    ::testing::Combine(
        ::testing::Values(EncodingCase{"bytes", as_bytes},
                          EncodingCase{"UTF-8 with a byte-order mark", with_utf8_mark},
                          EncodingCase{"UTF-16 little endian", utf16_little_endian},
                          EncodingCase{"UTF-16 big endian", utf16_big_endian}),
        ::testing::Values(
            FileCase{"LF", std::string(WORKED_EXAMPLE_FILE), EXAMPLE_LOADED},
            FileCase{"CR LF", with_crlf(WORKED_EXAMPLE_FILE), EXAMPLE_LOADED},
            FileCase{"side 5", with_crlf("5 " + SIXTEEN_CELLS + " 164\n"), REFUSED},
            FileCase{"blanks before the side", "\n \t4 " + SIXTEEN_CELLS + " 164", EXAMPLE_LOADED},
            FileCase{"a word among the cells",
                     "4 2 1 uno 4 1 8 1 1 16 1 2 1 1 1 1 32 164",
                     {true, "2 _ 77 77 / 77 77 77 77 / 77 77 77 77 / 77 77 77 77", UNTOUCHED}},
            FileCase{"a NUL before the side", "\0"s + std::string(WORKED_EXAMPLE_FILE), REFUSED})));

// Only a whole mark at the very start counts; the units are read whole.
INSTANTIATE_TEST_SUITE_P(
    ByteOrderMarks, LoadGameFile,
    ::testing::Values(
        FileCase{"half a UTF-8 mark", "\xEF\xBB" + std::string(WORKED_EXAMPLE_FILE), REFUSED},
        FileCase{"half a UTF-16 mark", "\xFF" + std::string(WORKED_EXAMPLE_FILE), REFUSED},
        FileCase{"two marks", "\xEF\xBB\xBF" + with_utf8_mark(WORKED_EXAMPLE_FILE), REFUSED},
        FileCase{"a mark after a blank", " " + with_utf8_mark(WORKED_EXAMPLE_FILE), REFUSED},
        FileCase{"a UTF-16 mark, then bytes", "\xFF\xFE" + std::string(WORKED_EXAMPLE_FILE),
                 REFUSED},
        FileCase{"UTF-16 units whose low bytes are the side, U+0134 and U+0020",
                 "\xFF\xFE\x34\x01\x20\x00" + utf16_little_endian(SIXTEEN_CELLS).substr(2),
                 REFUSED},
        FileCase{"UTF-16 big endian with a non-ASCII letter in the total, U+0131",
                 utf16_big_endian("4 " + SIXTEEN_CELLS + " 16") + "\x01\x31",
                 {true, EXAMPLE_BOARD, 16}},
        FileCase{"UTF-16 ending in half a unit",
                 utf16_little_endian(std::string(WORKED_EXAMPLE_FILE)) + "\x20", EXAMPLE_LOADED},
        FileCase{"UTF-16 without a mark, read as bytes: the side, then a NUL",
                 utf16_little_endian(std::string(WORKED_EXAMPLE_FILE)).substr(2),
                 {true, UNTOUCHED_BOARD, UNTOUCHED}}));

// How the typed name reaches the file; DIR stands for the test's directory,
// which holds "partida" and "partida.txt" with the worked example.
struct NameCase {
    const char* description;
    // Lines to type, in order; "DIR" in them is replaced with the directory's path before typing.
    std::vector<std::string> typing;
    // True when the worked example must load; false when the outcome must be REFUSED.
    bool loads;
};

std::ostream& operator<<(std::ostream& out, const NameCase& name_case) {
    return out << name_case.description;
}

class LoadGameName : public LoadGame, public ::testing::WithParamInterface<NameCase> {
protected:
    // Both "partida" and "partida.txt" hold the example, and "carpeta" is a directory for the case
    // that types a directory's name; the ASSERT stops the test if that directory cannot be made.
    void SetUp() override {
        directory_.write_file("partida", WORKED_EXAMPLE_FILE);
        directory_.write_file("partida.txt", WORKED_EXAMPLE_FILE);
        ASSERT_TRUE(std::filesystem::create_directory(directory_.path() + "/carpeta"));
    }

    std::vector<std::string> typing() const {
        std::vector<std::string> typing = GetParam().typing;
        for (std::string& entry : typing) {
            // Every "DIR" in an entry is replaced, the search starting again from the entry's
            // beginning after each replacement.
            for (auto at = entry.find("DIR"); at != std::string::npos; at = entry.find("DIR")) {
                entry.replace(at, 3, directory_.path());
            }
        }
        return typing;
    }
};

TEST_P(LoadGameName, GivesItsOutcome) {
    EXPECT_EQ(load_typing(typing()), GetParam().loads ? EXAMPLE_LOADED : REFUSED);
}

// The name is one word: blanks and empty lines before it are skipped, and a blank, line end or end
// of input ends it; it is used as typed, with no extension added. A missing file, a directory, no
// name, an overlong name or a NUL inside the word gives REFUSED.
INSTANTIATE_TEST_SUITE_P(
    Names, LoadGameName,
    ::testing::Values(NameCase{"the full name", {"DIR/partida.txt\n"}, true},
                      NameCase{"blanks and empty lines before the name",
                               {"\n", " \t\n", "  DIR/partida\n"},
                               true},
                      NameCase{"no line end after the name", {"DIR/partida"}, true},
                      NameCase{"no extension is added", {"DIR/partida\n"}, true},
                      NameCase{"only the word before a space", {"DIR/partida uno.txt\n"}, true},
                      NameCase{"a name ended by a tab", {"DIR/partida\t.txt\n"}, true},
                      NameCase{"a missing file", {"DIR/no-existe.txt\n"}, false},
                      NameCase{"a directory", {"DIR/carpeta\n"}, false},
                      NameCase{"input ended before a name", {}, false},
                      NameCase{"input ended after blanks", {" \n\t"}, false},
                      NameCase{"a name longer than the system allows",
                               {"DIR/" + std::string(100000, 'n') + "\n"},
                               false},
                      NameCase{"a NUL byte after the name of an existing file",
                               {"DIR/partida\0.txt\n"s},
                               false}));

TEST_F(LoadGame, LeavesTheRestOfTheLinePending) {
    const std::string path = directory_.write_file("partida", WORKED_EXAMPLE_FILE);
    RecordingConsole console({path + " uno.txt\n"});
    EXPECT_EQ(load(console), EXAMPLE_LOADED);
    // The loader reads only the name's word, so " uno.txt" stays in the input for the next read.
    EXPECT_EQ(read_word(console, ANY_LENGTH), "uno.txt");
}

TEST_F(LoadGame, TakesANameRelativeToTheWorkingDirectory) {
    directory_.write_file("partida.txt", WORKED_EXAMPLE_FILE);
    const auto working_directory = std::filesystem::current_path();
    // A relative name resolves against the process's working directory, so it is moved to the
    // test's directory for the load.
    std::filesystem::current_path(directory_.path());
    const Outcome outcome = load_typing({"partida.txt\n"});
    // Restored before the check, so later tests run from the original directory whatever the
    // outcome.
    std::filesystem::current_path(working_directory);
    EXPECT_EQ(outcome, EXAMPLE_LOADED);
}

}  // namespace
}  // namespace fichas
