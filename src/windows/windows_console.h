// The Windows console, through the platform's own calls. Input comes from
// one of two keyboards chosen by what standard input is: the console's own
// input (console_keyboard.h), or a pipe or a file read as a terminal's bytes
// (stream_keyboard.h). Output takes one of three forms chosen at start:
//
// - Virtual-terminal output, where the console interprets it (Windows 10
//   and later, Windows Terminal): the text is built as terminal text, as on
//   a POSIX terminal, and each frame goes out in one WriteConsoleW. A
//   console may accept the mode and still show the codes as text (Wine's),
//   or drop what it does not know: a sequence that moves the cursor one
//   column is written first, and the cursor must move by exactly that.
// - The classic console API everywhere else (classic_screen.h).
// - Plain text, when standard output is not a console (a pipe or a file):
//   UTF-8, CR LF line ends, a form feed for each clear, and no console call.
//
// Output is held until the game next waits for input, or lets go of the
// console: nothing on the screen could change in between. After each
// sending the console's own attribute is the last word the game set (as
// shown_attribute has it), so that text written later by anyone shows in
// it. The console's modes and attribute are given back on every way out
// (console_state.h). No process is ever started.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "classic_screen.h"
#include "console.h"
#include "console_state.h"
#include "keyboard.h"
#include "terminal_output.h"

namespace fichas {

// `text` in `code_page` as UTF-16; nullopt when it is empty or holds a byte
// sequence that the code page does not define.
std::optional<std::wstring> utf16_of(unsigned code_page, std::string_view text);

class WindowsConsole final : public Console {
public:
    enum class Drawing {
        checked,           // virtual-terminal output where the console interprets it
        virtual_terminal,  // where the console accepts the mode, unchecked
        classic,           // the classic API, not trying the other
    };
    // What this console writes, as decided at start.
    enum class Output { virtual_terminal, classic, plain_text };

    explicit WindowsConsole(Drawing preferred = Drawing::checked);
    // Finishes the output, then gives back the modes and the attribute the
    // console had before.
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

    void sync() override;
    int read_key() override;
    int read_byte() override;
    int peek_byte() override;
    // The name comes as UTF-8, from the console as from a pipe or a file,
    // and is opened by its UTF-16 form, with no conversion through a code
    // page. Only a file on a disk opens: a device (CON, COM1, NUL...) or a
    // pipe would wait for input that never comes.
    void open_typed_file(std::ifstream& file, const std::string& typed_name,
                         std::ios::openmode mode) override;

private:
    void send_output();
    void send_plain_text();
    void send_text();

    void* input_handle_;   // standard input
    void* output_handle_;  // standard output
    // Before any mode changes, and given back after everything else.
    KeptConsoleState kept_state_;
    std::unique_ptr<Keyboard> keyboard_;
    Output output_;

    // Virtual-terminal output and plain text: the text built so far.
    TerminalOutput text_;
    ClassicScreen classic_;
    std::optional<Attribute> last_word_;
    // Virtual-terminal output: what this console last gave
    // SetConsoleTextAttribute.
    std::optional<Attribute> console_attribute_;

    bool line_open_ = false;      // the last text written ends without a line end
    bool output_failed_ = false;  // writing to a file or a pipe has failed
};

}  // namespace fichas
