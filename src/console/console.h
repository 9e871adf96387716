// The console the game talks to: a screen that takes text in colours and a
// keyboard that gives keys and typed answers.
//
// The game sees the console as the Windows text console presents it, on
// every platform: colours are console attribute words, the grid is written
// as bytes of OEM code page 437, and keys come as _getch() codes. Each
// backend translates that model to what its platform has.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace fichas {

// A console attribute word. Bits 0-3 are the text colour and bits 4-7 the
// background, each as blue 0x1, green 0x2, red 0x4, intensity 0x8. Higher
// bits may be set and are passed on untouched.
using Attribute = std::uint16_t;

// Returned by the input operations once input has ended (end of file, a
// closed terminal, no console attached).
inline constexpr int END_OF_INPUT = -1;

// The first of the two codes that an arrow key gives, as _getch() has it.
inline constexpr int ARROW_PREFIX = 224;
// Scan codes that follow ARROW_PREFIX.
inline constexpr int UP_SCAN_CODE = 72;
inline constexpr int DOWN_SCAN_CODE = 80;
inline constexpr int RIGHT_SCAN_CODE = 77;
inline constexpr int LEFT_SCAN_CODE = 75;
// Esc, a key of one code.
inline constexpr int ESCAPE_CODE = 27;

class Console {
public:
    Console() = default;
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    Console(Console&&) = delete;
    Console& operator=(Console&&) = delete;
    virtual ~Console() = default;

    // Output. What is written may be held back until the game next reads
    // input or calls finish_output(): every input operation first sends what
    // is held, so a prompt is visible while the game waits.

    // Blanks the screen and puts the cursor at its top-left corner.
    virtual void clear() = 0;
    // Everything written after this call shows in `word`.
    virtual void set_attribute(Attribute word) = 0;
    // Text bytes; bytes from 0x80 up are code page 437 glyphs.
    virtual void write(std::string_view bytes) = 0;
    // Marks where a line ends (end_line()): what is held may go out here. A
    // backend that holds output until the next read sends it then, and may
    // do nothing here, as nothing on the screen could change in between.
    virtual void flush() = 0;

    // Input.

    // Discards input typed ahead and not yet consumed.
    virtual void sync() = 0;
    // One key code as _getch() gives it, read without echo and without
    // waiting for Enter: an arrow comes as ARROW_PREFIX from one call and its
    // scan code from the next. Keys without a code of their own come as 0.
    virtual int read_key() = 0;
    // The next byte of typed, echoed line input (0-255), available once the
    // player has pressed Enter.
    virtual int read_byte() = 0;
    // The byte that read_byte() would return next, left unread.
    virtual int peek_byte() = 0;

    // Sends what is held back, at the end of the game. False when output
    // that was meant to be kept (a file, a pipe) could not all be written,
    // which the console has then told on standard error.
    virtual bool finish_output();

    // Opens `file` on the file named by `typed_name`, bytes as read_byte()
    // gave them. Here they are the name as it is; a backend whose typed text
    // is in another encoding than its file names converts it. `file` stays
    // closed when the name names no file.
    virtual void open_typed_file(std::ifstream& file, const std::string& typed_name,
                                 std::ios::openmode mode);
};

// A newline, then a flush.
void end_line(Console& console);

// What a backend says on standard error when output meant to be kept could
// not be written, `reason` being the system's words for the error; without
// a line end, which is the platform's.
std::string output_failure_line(std::string_view reason);

}  // namespace fichas
