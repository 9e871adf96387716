#include "windows_console.h"

#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <time.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform.h"

namespace fichas {
namespace {

// The console's colours before the game, for the Ctrl+C handler, which runs
// on a thread of its own; -1 while there is nothing to give back.
std::atomic<int> attribute_to_restore{-1};

void set_console_attribute(WORD word) {
    // Fetched anew each time: standard output may have been redirected since.
    SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), word);
}

// Ctrl+C and Ctrl+Break during a typed answer end the process; they should
// not leave the console in the game's colours.
BOOL WINAPI restore_attribute_on_interrupt(DWORD /*event*/) {
    const int word = attribute_to_restore.load();
    if (word >= 0) {
        set_console_attribute(static_cast<WORD>(word));
    }
    return FALSE;  // the default handler then ends the process
}

int current_console_attribute() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        return -1;
    }
    return info.wAttributes;
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// The code page the game's text is written in, as the console model has it.
constexpr UINT GAME_CODE_PAGE = 437;

// The character that `byte` stands for in `code_page`; 0 where the byte
// stands for none on its own (as in UTF-8 or a lead byte).
wchar_t character_of(UINT code_page, char byte) {
    wchar_t character = 0;
    if (MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, &byte, 1, &character, 1) != 1) {
        return 0;
    }
    return character;
}

unsigned output_console_code_page() {
    return is_console(GetStdHandle(STD_OUTPUT_HANDLE)) ? GetConsoleOutputCP() : 0;
}

// Goes straight to the console, after what the C runtime still holds.
void write_to_console(const std::wstring& text) {
    std::fflush(stdout);
    DWORD written = 0;
    WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
                  &written, nullptr);
}

// Turns off the C runtime's translation of standard output, after sending
// what it holds; returns the mode to give back.
int switch_output_to_binary() {
    std::fflush(stdout);
    return _setmode(_fileno(stdout), _O_BINARY);
}

// The keyboard of the process's console, whatever standard input is.
void* open_console_input() {
    HANDLE input =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    return input == INVALID_HANDLE_VALUE ? nullptr : input;
}

}  // namespace

bool shows_as_code_page_437(unsigned code_page, std::string_view cp437_bytes) {
    return std::all_of(cp437_bytes.begin(), cp437_bytes.end(), [code_page](char byte) {
        const wchar_t shown = character_of(code_page, byte);
        return shown != 0 && shown == character_of(GAME_CODE_PAGE, byte);
    });
}

std::wstring utf16_of_code_page_437(std::string_view cp437_bytes) {
    std::wstring text(cp437_bytes.size(), L'\0');
    const int length = MultiByteToWideChar(GAME_CODE_PAGE, 0, cp437_bytes.data(),
                                           static_cast<int>(cp437_bytes.size()), text.data(),
                                           static_cast<int>(text.size()));
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}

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

WindowsConsole::WindowsConsole()
    : console_input_(open_console_input()),
      input_is_console_(is_console(GetStdHandle(STD_INPUT_HANDLE))),
      output_code_page_(output_console_code_page()),
      output_mode_(switch_output_to_binary()),
      attribute_at_start_(current_console_attribute()) {
    attribute_to_restore.store(attribute_at_start_);
    SetConsoleCtrlHandler(restore_attribute_on_interrupt, TRUE);
}

WindowsConsole::~WindowsConsole() {
    // The console echoes the Enter that ends the game; from a pipe or a
    // file no one does, and the game's last line would stay open.
    if (line_open_ && !input_is_console_) {
        write("\n");
    }
    flush();
    SetConsoleCtrlHandler(restore_attribute_on_interrupt, FALSE);
    attribute_to_restore.store(-1);
    if (attribute_at_start_ >= 0) {
        set_console_attribute(static_cast<WORD>(attribute_at_start_));
    }
    if (output_mode_ != -1) {
        _setmode(_fileno(stdout), output_mode_);
    }
    if (console_input_ != nullptr) {
        CloseHandle(console_input_);
    }
}

void WindowsConsole::clear() {
    // cls writes to the console directly: what is ours must be there first.
    flush();
    std::system("cls");
}

void WindowsConsole::set_attribute(Attribute word) {
    // The attribute applies to what reaches the console after the call, so
    // everything written before it must have reached the console already.
    flush();
    set_console_attribute(word);
}

void WindowsConsole::write(std::string_view bytes) {
    if (!bytes.empty()) {
        line_open_ = bytes.back() != '\n';
    }
    std::string with_crlf;
    with_crlf.reserve(bytes.size() + bytes.size() / 16);
    for (const char byte : bytes) {
        if (byte == '\n') {
            with_crlf.push_back('\r');
        }
        with_crlf.push_back(byte);
    }
    if (output_code_page_ != 0 && !shows_as_code_page_437(output_code_page_, with_crlf)) {
        write_to_console(utf16_of_code_page_437(with_crlf));
        return;
    }
    std::fwrite(with_crlf.data(), 1, with_crlf.size(), stdout);
}

void WindowsConsole::flush() { std::fflush(stdout); }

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
    flush();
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
    flush();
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
