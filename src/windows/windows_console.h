// The Windows console, through the platform's own calls: keys from
// _getch(), typed lines from standard input, and output in one of three
// forms chosen at start.
//
// - Virtual-terminal output, where the console takes it (Windows 10 and
//   later, Windows Terminal, Wine): the text is built as terminal text, as
//   on a POSIX terminal, and each frame goes out in one WriteConsoleW.
// - The classic console API, where the console refuses virtual-terminal
//   output: a clear fills the buffer with blanks, and a frame's cells go in
//   with one WriteConsoleOutputW.
// - Plain text, when standard output is not a console (a pipe or a file):
//   UTF-8, CR LF line ends, a form feed for each clear, and no console call.
//
// Output is held until the game next waits for input, or lets go of the
// console: nothing on the screen could change in between. After each
// sending the console's own attribute is the last word the game set (as
// shown_attribute has it), so that text written later by anyone shows in
// it. No process is ever started.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "console.h"
#include "screen_text.h"
#include "terminal_output.h"

namespace fichas {

// `text` in `code_page` as UTF-16; nullopt when it is empty or holds a byte
// sequence that the code page does not define.
std::optional<std::wstring> utf16_of(unsigned code_page, std::string_view text);

class WindowsConsole final : public Console {
public:
    enum class Drawing {
        virtual_terminal,  // tried first; the classic API where it is refused
        classic,           // the classic API, not trying the other
    };
    // What this console writes, as decided at start.
    enum class Output { virtual_terminal, classic, plain_text };

    explicit WindowsConsole(Drawing preferred = Drawing::virtual_terminal);
    // Finishes the output, then gives back the output mode and the
    // attribute the console had before.
    ~WindowsConsole() override;

    WindowsConsole(const WindowsConsole&) = delete;
    WindowsConsole& operator=(const WindowsConsole&) = delete;
    WindowsConsole(WindowsConsole&&) = delete;
    WindowsConsole& operator=(WindowsConsole&&) = delete;

    Output output() const { return output_; }

    void clear() override;
    void set_attribute(Attribute word) override;
    void write(std::string_view bytes) override;
    // Output waits until the game next reads: see above.
    void flush() override {}
    // Sends what is held. A pipe or a file that could not be written is
    // told on standard error, once, and makes this false.
    bool finish_output() override;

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
    void send_output();
    void send_plain_text();
    void send_text();
    void send_classic();
    void send_runs_in_place();
    void set_console_attribute_to_last_word();
    void set_console_attribute(Attribute shown);
    bool fill_line_input();

    void* console_input_;    // the console's input buffer (CONIN$), or null without a console
    bool input_is_console_;  // standard input is the console, not a pipe or a file
    void* output_handle_;    // standard output
    // The console's output mode and attribute before the game; none when
    // standard output is not a console.
    std::optional<unsigned long> mode_at_start_;
    std::optional<Attribute> attribute_at_start_;
    Output output_;

    // Virtual-terminal output and plain text: the text built so far.
    TerminalOutput text_;
    // Classic output: the runs written since the last sending, and whether
    // they began with a clear.
    ScreenText classic_runs_;
    bool classic_cleared_ = false;
    std::optional<Attribute> last_word_;
    // What this console last gave SetConsoleTextAttribute.
    std::optional<Attribute> console_attribute_;

    std::string line_input_;  // read from standard input and not yet consumed
    std::size_t line_input_next_ = 0;
    bool keys_ended_ = false;
    bool lines_ended_ = false;
    bool line_open_ = false;      // the last text written ends without a line end
    bool output_failed_ = false;  // writing to a file or a pipe has failed
};

}  // namespace fichas
