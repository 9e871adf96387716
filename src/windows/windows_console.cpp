#include "windows_console.h"

#include <conio.h>
#include <io.h>
#include <time.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "code_page_437.h"
#include "platform.h"
#include "screen_cells.h"

namespace fichas {
namespace {

// What the console had before the game, for the control handler, which runs
// on a thread of its own; -1 while there is nothing to give back.
std::atomic<long long> mode_to_restore{-1};
std::atomic<int> attribute_to_restore{-1};

HANDLE standard_output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

// Ctrl+C, Ctrl+Break and the closing of the console window end the process;
// they should not leave the console in the game's mode and colours.
BOOL WINAPI restore_console_on_control_event(DWORD /*event*/) {
    if (const long long mode = mode_to_restore.load(); mode >= 0) {
        SetConsoleMode(standard_output(), static_cast<DWORD>(mode));
    }
    if (const int word = attribute_to_restore.load(); word >= 0) {
        SetConsoleTextAttribute(standard_output(), static_cast<WORD>(word));
    }
    return FALSE;  // the default handler then ends the process
}

std::optional<unsigned long> console_mode(HANDLE handle) {
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode)) {
        return std::nullopt;
    }
    return mode;
}

std::optional<CONSOLE_SCREEN_BUFFER_INFO> buffer_info(HANDLE output) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output, &info)) {
        return std::nullopt;
    }
    return info;
}

// The keyboard of the process's console, whatever standard input is.
void* open_console_input() {
    HANDLE input =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    return input == INVALID_HANDLE_VALUE ? nullptr : input;
}

WindowsConsole::Output choose_output(HANDLE output, std::optional<unsigned long> mode,
                                     WindowsConsole::Drawing preferred) {
    if (!mode) {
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
    for (const DWORD terminal_text : terminal_text_modes) {
        if (SetConsoleMode(output, *mode | terminal_text)) {
            return WindowsConsole::Output::virtual_terminal;
        }
    }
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

// Code page 437 text as UTF-16, each line end as CR LF.
std::wstring utf16_of_cp437(std::string_view cp437_bytes) {
    std::wstring text;
    text.reserve(cp437_bytes.size() + cp437_bytes.size() / 16);
    for (const char byte : cp437_bytes) {
        if (byte == '\n') {
            text += L'\r';
        }
        text += static_cast<wchar_t>(character_of_cp437(static_cast<unsigned char>(byte)));
    }
    return text;
}

void write_console(HANDLE output, const std::wstring& text) {
    DWORD written = 0;
    WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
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

std::string utf8_of_utf16(std::wstring_view text) {
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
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
    if (console_mode(standard_error)) {
        write_console(standard_error, utf16_of(CP_UTF8, line).value_or(std::wstring()));
    } else {
        write_file(standard_error, line);
    }
}

// Blanks the whole buffer in its current attribute, as cls does, and shows
// its top.
void clear_buffer(HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& info) {
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputCharacterW(output, L' ', cells, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(output, info.wAttributes, cells, COORD{0, 0}, &done);
    if (info.srWindow.Top != 0) {
        const SMALL_RECT top{info.srWindow.Left, 0, info.srWindow.Right,
                             static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top)};
        SetConsoleWindowInfo(output, TRUE, &top);
    }
    SetConsoleCursorPosition(output, COORD{0, 0});
}

void write_cells(HANDLE output, const ScreenCells& screen) {
    if (screen.columns > 0) {
        std::vector<CHAR_INFO> buffer(screen.cells.size());
        for (std::size_t at = 0; at < buffer.size(); ++at) {
            buffer[at].Char.UnicodeChar = static_cast<WCHAR>(screen.cells[at].character);
            buffer[at].Attributes = screen.cells[at].attribute;
        }
        SMALL_RECT region{0, 0, static_cast<SHORT>(screen.columns - 1),
                          static_cast<SHORT>(screen.rows - 1)};
        WriteConsoleOutputW(
            output, buffer.data(),
            COORD{static_cast<SHORT>(screen.columns), static_cast<SHORT>(screen.rows)}, COORD{0, 0},
            &region);
    }
    SetConsoleCursorPosition(output, COORD{static_cast<SHORT>(screen.cursor_column),
                                           static_cast<SHORT>(screen.cursor_row)});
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
    : console_input_(open_console_input()),
      input_is_console_(console_mode(GetStdHandle(STD_INPUT_HANDLE)).has_value()),
      output_handle_(standard_output()),
      mode_at_start_(console_mode(output_handle_)),
      output_(choose_output(output_handle_, mode_at_start_, preferred)),
      text_(text_output_for(output_, output_handle_)) {
    if (!mode_at_start_) {
        return;
    }
    if (const auto info = buffer_info(output_handle_)) {
        attribute_at_start_ = info->wAttributes;
        attribute_to_restore.store(info->wAttributes);
    }
    mode_to_restore.store(static_cast<long long>(*mode_at_start_));
    SetConsoleCtrlHandler(restore_console_on_control_event, TRUE);
}

WindowsConsole::~WindowsConsole() {
    finish_output();
    if (mode_at_start_) {
        SetConsoleCtrlHandler(restore_console_on_control_event, FALSE);
        mode_to_restore.store(-1);
        attribute_to_restore.store(-1);
        SetConsoleMode(output_handle_, *mode_at_start_);
    }
    if (attribute_at_start_) {
        SetConsoleTextAttribute(output_handle_, *attribute_at_start_);
    }
    if (console_input_ != nullptr) {
        CloseHandle(console_input_);
    }
}

// The console echoes the Enter that ends the game; from a pipe or a file
// no one does, and the game's last line would stay open.
bool WindowsConsole::finish_output() {
    if (line_open_ && !input_is_console_) {
        write("\n");
    }
    send_output();
    return !output_failed_;
}

void WindowsConsole::clear() {
    line_open_ = false;  // a new page
    if (output_ == Output::classic) {
        classic_runs_.clear();
        classic_cleared_ = true;
    } else {
        text_.clear();
    }
}

void WindowsConsole::set_attribute(Attribute word) {
    last_word_ = word;
    if (output_ == Output::classic) {
        classic_runs_.set_attribute(word);
    } else {
        text_.set_attribute(word);
    }
}

void WindowsConsole::write(std::string_view bytes) {
    if (!bytes.empty()) {
        line_open_ = bytes.back() != '\n';
    }
    if (output_ == Output::classic) {
        classic_runs_.write(bytes);
    } else {
        text_.write(bytes);
    }
}

void WindowsConsole::send_output() {
    switch (output_) {
        case Output::plain_text:
            send_plain_text();
            return;
        case Output::virtual_terminal:
            send_text();
            break;
        case Output::classic:
            send_classic();
            break;
    }
    set_console_attribute_to_last_word();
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
    if (!frame.empty()) {
        write_console(output_handle_, utf16_of(CP_UTF8, frame).value_or(std::wstring()));
    }
}

void WindowsConsole::send_classic() {
    if (classic_cleared_) {
        if (const auto info = buffer_info(output_handle_)) {
            clear_buffer(output_handle_, *info);
            write_cells(output_handle_, lay_out_cells(classic_runs_.runs(), info->dwSize.X,
                                                      info->dwSize.Y, info->wAttributes));
        }
    } else {
        send_runs_in_place();
    }
    classic_runs_ = ScreenText();
    if (last_word_) {
        classic_runs_.set_attribute(*last_word_);
    }
    classic_cleared_ = false;
}

// Text written since the last sending without a clear: a question, a
// closing line, at the cursor, one call per run of one attribute.
void WindowsConsole::send_runs_in_place() {
    for (const TextRun& run : classic_runs_.runs()) {
        if (run.text.empty()) {
            continue;
        }
        if (run.attribute) {
            set_console_attribute(shown_attribute(*run.attribute));
        }
        write_console(output_handle_, utf16_of_cp437(run.text));
    }
}

void WindowsConsole::set_console_attribute_to_last_word() {
    if (last_word_) {
        set_console_attribute(shown_attribute(*last_word_));
    }
}

// A call to the console costs a round trip to it (to the Wine server under
// Wine): an attribute already set is not set again.
void WindowsConsole::set_console_attribute(Attribute shown) {
    if (console_attribute_ != shown) {
        SetConsoleTextAttribute(output_handle_, shown);
        console_attribute_ = shown;
    }
}

void WindowsConsole::sync() {
    // From a pipe or a file every byte is meant: none is typed ahead.
    if (input_is_console_) {
        line_input_.clear();
        line_input_next_ = 0;
    }
    if (console_input_ != nullptr) {
        FlushConsoleInputBuffer(console_input_);
    }
}

int WindowsConsole::read_key() {
    send_output();
    if (console_input_ == nullptr || keys_ended_) {
        return END_OF_INPUT;
    }
    const int code = _getch();
    if (code < 0) {
        keys_ended_ = true;
        return END_OF_INPUT;
    }
    return code;
}

int WindowsConsole::read_byte() {
    const int byte = peek_byte();
    if (byte != END_OF_INPUT) {
        ++line_input_next_;
    }
    return byte;
}

int WindowsConsole::peek_byte() {
    send_output();
    if (!fill_line_input()) {
        return END_OF_INPUT;
    }
    return static_cast<unsigned char>(line_input_[line_input_next_]);
}

// Standard input stays in the C runtime's text mode, as the standard streams
// have it: a typed CR LF arrives as LF, and Ctrl+Z ends the input.
bool WindowsConsole::fill_line_input() {
    if (line_input_next_ < line_input_.size()) {
        return true;
    }
    if (lines_ended_) {
        return false;
    }
    std::array<char, 4096> chunk;
    const int count = _read(_fileno(stdin), chunk.data(), static_cast<unsigned>(chunk.size()));
    if (count <= 0) {
        lines_ended_ = true;
        return false;
    }
    line_input_.assign(chunk.data(), static_cast<std::size_t>(count));
    line_input_next_ = 0;
    return true;
}

void WindowsConsole::open_typed_file(std::ifstream& file, const std::string& typed_name,
                                     std::ios::openmode mode) {
    // Without a console there is no input code page: the name is then taken
    // as the C runtime's narrow calls would take it.
    const UINT typed_code_page = GetConsoleCP();
    const std::optional<std::wstring> name =
        utf16_of(typed_code_page != 0 ? typed_code_page : CP_ACP, typed_name);
    if (name) {
        file.open(name->c_str(), mode);
    }
}

std::unique_ptr<Console> open_console() { return std::make_unique<WindowsConsole>(); }

std::int64_t current_time() { return _time64(nullptr); }

}  // namespace fichas
