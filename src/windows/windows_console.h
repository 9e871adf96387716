// The Windows console, through the platform's own calls: standard output for
// text, console attributes for colours, system("cls") to clear, _getch() for
// keys and standard input for typed lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console.h"

namespace fichas {

// Whether the console code page `code_page` shows every byte of
// `cp437_bytes` as code page 437 does, by the platform's own conversion
// tables: then those bytes can go to the console unchanged.
bool shows_as_code_page_437(unsigned code_page, std::string_view cp437_bytes);

// Code page 437 text as UTF-16, by the platform's own conversion tables.
std::wstring utf16_of_code_page_437(std::string_view cp437_bytes);

// `text` in `code_page` as UTF-16; nullopt when it is empty or holds a byte
// sequence that the code page does not define.
std::optional<std::wstring> utf16_of(unsigned code_page, std::string_view text);

class WindowsConsole final : public Console {
public:
    // Puts standard output in binary mode for the console's lifetime, so that
    // the C runtime passes every byte on as it is: glyph bytes reach the
    // console's OEM code page untranslated, and this class writes each line
    // end as CR LF itself. Under an output code page that shows the glyph
    // bytes as other characters (65001, 1252...), text with glyphs goes to
    // the console as UTF-16 instead; the code page is never changed.
    WindowsConsole();
    // Flushes, then gives back standard output's mode and the colours the
    // console had before.
    ~WindowsConsole() override;

    WindowsConsole(const WindowsConsole&) = delete;
    WindowsConsole& operator=(const WindowsConsole&) = delete;
    WindowsConsole(WindowsConsole&&) = delete;
    WindowsConsole& operator=(WindowsConsole&&) = delete;

    void clear() override;
    void set_attribute(Attribute word) override;
    void write(std::string_view bytes) override;
    void flush() override;

    // Discards the console's unread keys and, when standard input is the
    // console, the typed line read and not yet consumed. From a pipe or a
    // file every byte is meant, so none is discarded.
    void sync() override;
    // END_OF_INPUT for good once _getch() fails, and at once when the process
    // has no console: _getch() can then never deliver a key.
    int read_key() override;
    int read_byte() override;
    int peek_byte() override;
    // The name is typed in the console's input code page, and a name from a
    // pipe or a file is taken as the same; it is opened by its UTF-16 form,
    // so that every name the console can type opens.
    void open_typed_file(std::ifstream& file, const std::string& typed_name,
                         std::ios::openmode mode) override;

private:
    bool fill_line_input();

    void* console_input_;    // the console's input buffer (CONIN$), or null without a console
    bool input_is_console_;  // standard input is the console, not a pipe or a file
    // The console's output code page when standard output is the console,
    // else 0: output to a pipe or a file goes out as it is.
    unsigned output_code_page_;
    int output_mode_;         // standard output's translation mode before this console
    int attribute_at_start_;  // the console's colours before the game, or -1 without a console
    std::string line_input_;  // read from standard input and not yet consumed
    std::size_t line_input_next_ = 0;
    bool keys_ended_ = false;
    bool lines_ended_ = false;
    bool line_open_ = false;  // the last text written ends without a line end
};

}  // namespace fichas
