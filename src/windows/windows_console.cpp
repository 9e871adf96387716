#include "windows_console.h"

#include <time.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "console_keyboard.h"
#include "console_state.h"
#include "platform.h"
#include "stream_keyboard.h"
#include "utf16_text.h"

namespace fichas {
namespace {

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && GetConsoleMode(handle, &mode);
}

std::optional<CONSOLE_SCREEN_BUFFER_INFO> buffer_info(HANDLE output) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output, &info)) {
        return std::nullopt;
    }
    return info;
}

HANDLE console_or_null(HANDLE handle) { return is_console(handle) ? handle : nullptr; }

std::unique_ptr<Keyboard> keyboard_for(HANDLE input) {
    if (is_console(input)) {
        return std::make_unique<ConsoleKeyboard>(input);
    }
    return std::make_unique<StreamKeyboard>();
}

void write_console(HANDLE output, std::wstring_view text) {
    DWORD written = 0;
    WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Whether the console moves the cursor as a terminal would for a sequence
// that moves it one column (back, or forward from the first column): a
// console that drops the sequence leaves it where it is, one that shows it
// as text moves it by as many cells as it shows. The cursor is put back,
// and what was shown is blanked again.
bool interprets_terminal_text(HANDLE output) {
    const auto before = buffer_info(output);
    if (!before) {
        return false;
    }
    const COORD start = before->dwCursorPosition;
    const bool back = start.X > 0;
    const std::wstring_view one_column = back ? L"\x1b[D" : L"\x1b[C";
    write_console(output, one_column);
    const auto after = buffer_info(output);
    if (!after) {
        return false;
    }
    const COORD end = after->dwCursorPosition;
    const bool interpreted = end.Y == start.Y && end.X == start.X + (back ? -1 : 1);
    if (!interpreted) {
        const long moved =
            (static_cast<long>(end.Y) - start.Y) * before->dwSize.X + end.X - start.X;
        const auto shown =
            static_cast<DWORD>(moved > 0 ? moved : static_cast<long>(one_column.size()));
        DWORD done = 0;
        FillConsoleOutputCharacterW(output, L' ', shown, start, &done);
        FillConsoleOutputAttribute(output, before->wAttributes, shown, start, &done);
    }
    SetConsoleCursorPosition(output, start);
    return interpreted;
}

WindowsConsole::Output choose_output(HANDLE output, WindowsConsole::Drawing preferred) {
    DWORD mode = 0;
    if (!GetConsoleMode(output, &mode)) {
        return WindowsConsole::Output::plain_text;
    }
    if (preferred == WindowsConsole::Drawing::classic) {
        return WindowsConsole::Output::classic;
    }
    // Wrapping as a terminal wraps, which the frame builder counts on: a line
    // as wide as the window leaves the cursor on its last column until more
    // text comes, so that its line end adds no empty line. A console that
    // knows no such mode takes terminal text without it.
    const DWORD terminal_text_modes[] = {
        ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN,
        ENABLE_VIRTUAL_TERMINAL_PROCESSING};
    const OutputLock lock;
    for (const DWORD terminal_text : terminal_text_modes) {
        if (SetConsoleMode(output, mode | terminal_text)) {
            if (preferred == WindowsConsole::Drawing::virtual_terminal ||
                interprets_terminal_text(output)) {
                return WindowsConsole::Output::virtual_terminal;
            }
            break;
        }
    }
    SetConsoleMode(output, mode);
    return WindowsConsole::Output::classic;
}

TerminalOutput text_output_for(WindowsConsole::Output output, HANDLE handle) {
    if (output != WindowsConsole::Output::virtual_terminal) {
        return TerminalOutput(TerminalOutput::Medium::plain_text, TerminalOutput::LineEnd::crlf);
    }
    return TerminalOutput(TerminalOutput::Medium::terminal, TerminalOutput::LineEnd::crlf,
                          [handle]() -> std::optional<WindowSize> {
                              const auto info = buffer_info(handle);
                              if (!info) {
                                  return std::nullopt;
                              }
                              return WindowSize{info->srWindow.Bottom - info->srWindow.Top + 1,
                                                info->srWindow.Right - info->srWindow.Left + 1};
                          });
}

// Writes all of `bytes` to a pipe or a file; false, with the error in
// GetLastError(), when they could not all be written.
bool write_file(HANDLE output, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// The system's own words for `error`, in UTF-8, without the line end that
// they come with.
std::string system_message(DWORD error) {
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (length == 0) {
        return "error " + std::to_string(error);
    }
    std::wstring_view text(message, length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.remove_suffix(1);
    }
    std::string utf8 = utf8_of_utf16(text);
    LocalFree(message);
    return utf8;
}

// One line on standard error, in the console's own characters where it is
// a console, in UTF-8 as the game's plain text where it is a pipe or a file.
void report_output_failure(DWORD error) {
    const std::string line = output_failure_line(system_message(error)) + "\r\n";
    HANDLE standard_error = GetStdHandle(STD_ERROR_HANDLE);
    if (is_console(standard_error)) {
        write_console(standard_error, utf16_of(CP_UTF8, line).value_or(std::wstring()));
    } else {
        write_file(standard_error, line);
    }
}

// Whether `name` names a file on a disk. A device (CON, CONIN$, COM1, AUX,
// NUL...) or a pipe is no saved game, and reading one could wait for good.
bool is_disk_file(const std::wstring& name) {
    // Only the type is wanted: no read or write access is asked for, so a
    // device is not opened for reading (a pipe still sees a client come
    // and go).
    HANDLE file =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool on_disk = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    return on_disk;
}

}  // namespace

std::optional<std::wstring> utf16_of(unsigned code_page, std::string_view text) {
    const int size = static_cast<int>(text.size());
    const int length =
        MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

WindowsConsole::WindowsConsole(Drawing preferred)
    : input_handle_(GetStdHandle(STD_INPUT_HANDLE)),
      output_handle_(GetStdHandle(STD_OUTPUT_HANDLE)),
      kept_state_(console_or_null(input_handle_), console_or_null(output_handle_)),
      keyboard_(keyboard_for(input_handle_)),
      output_(choose_output(output_handle_, preferred)),
      text_(text_output_for(output_, output_handle_)) {}

WindowsConsole::~WindowsConsole() { finish_output(); }

// The console echoes the Enter that ends the game; from a pipe or a file
// no one does, and the game's last line would stay open.
bool WindowsConsole::finish_output() {
    if (line_open_ && !keyboard_->is_typed()) {
        write("\n");
    }
    send_output();
    return !output_failed_;
}

void WindowsConsole::clear() {
    line_open_ = false;  // a new page
    if (output_ == Output::classic) {
        classic_.clear();
    } else {
        text_.clear();
    }
}

void WindowsConsole::set_attribute(Attribute word) {
    last_word_ = word;
    if (output_ == Output::classic) {
        classic_.set_attribute(word);
    } else {
        text_.set_attribute(word);
    }
}

void WindowsConsole::write(std::string_view bytes) {
    if (!bytes.empty()) {
        line_open_ = bytes.back() != '\n';
    }
    if (output_ == Output::classic) {
        classic_.write(bytes);
    } else {
        text_.write(bytes);
    }
}

void WindowsConsole::send_output() {
    switch (output_) {
        case Output::plain_text:
            send_plain_text();
            break;
        case Output::virtual_terminal:
            send_text();
            break;
        case Output::classic: {
            const OutputLock lock;
            classic_.send(output_handle_);
            break;
        }
    }
}

// Output kept in a file or a pipe that cannot be written (a full disk, a
// reader that has gone) is told once, and the game still plays to its end.
// A console that fails has no one left to tell.
void WindowsConsole::send_plain_text() {
    if (!write_file(output_handle_, text_.take_frame()) && !output_failed_) {
        output_failed_ = true;
        report_output_failure(GetLastError());
    }
}

void WindowsConsole::send_text() {
    const std::string frame = text_.take_frame();
    const OutputLock lock;
    if (!frame.empty()) {
        write_console(output_handle_, utf16_of(CP_UTF8, frame).value_or(std::wstring()));
    }
    // A call to the console costs a round trip to it (to the Wine server
    // under Wine): an attribute already set is not set again.
    if (last_word_ && console_attribute_ != shown_attribute(*last_word_)) {
        console_attribute_ = shown_attribute(*last_word_);
        SetConsoleTextAttribute(output_handle_, *console_attribute_);
    }
}

void WindowsConsole::sync() { keyboard_->sync(); }

int WindowsConsole::read_key() {
    send_output();
    return keyboard_->read_key();
}

int WindowsConsole::read_byte() {
    send_output();
    return keyboard_->read_byte();
}

int WindowsConsole::peek_byte() {
    send_output();
    return keyboard_->peek_byte();
}

void WindowsConsole::open_typed_file(std::ifstream& file, const std::string& typed_name,
                                     std::ios::openmode mode) {
    const std::optional<std::wstring> name = utf16_of(CP_UTF8, typed_name);
    if (name && is_disk_file(*name)) {
        file.open(name->c_str(), mode);
    }
}

std::unique_ptr<Console> open_console() { return std::make_unique<WindowsConsole>(); }

std::int64_t current_time() { return _time64(nullptr); }

}  // namespace fichas
