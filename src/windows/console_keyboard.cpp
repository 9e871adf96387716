#include "console_keyboard.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "console.h"
#include "console_state.h"
#include "key_decoder.h"
#include "utf16_text.h"

namespace fichas {
namespace {

// What the console does with typed answers: echo them, let the player edit
// the line until Enter, and turn Ctrl+C into a control event.
constexpr DWORD ANSWER_MODES = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
// Left on by some parents (ssh.exe, WSL), it would have the keys come as
// terminal sequences, arrows without their virtual-key codes.
constexpr DWORD TERMINAL_KEYS_MODE = ENABLE_VIRTUAL_TERMINAL_INPUT;

constexpr wchar_t CTRL_Z = 0x1A;

// The codes of one key pressed; empty for a key that only modifies others.
std::vector<int> codes_of_key(const KEY_EVENT_RECORD& key) {
    switch (key.wVirtualKeyCode) {
        case VK_UP:
            return {ARROW_PREFIX, UP_SCAN_CODE};
        case VK_DOWN:
            return {ARROW_PREFIX, DOWN_SCAN_CODE};
        case VK_RIGHT:
            return {ARROW_PREFIX, RIGHT_SCAN_CODE};
        case VK_LEFT:
            return {ARROW_PREFIX, LEFT_SCAN_CODE};
        case VK_ESCAPE:
            return {ESCAPE_CODE};
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_LSHIFT:
        case VK_RSHIFT:
        case VK_LCONTROL:
        case VK_RCONTROL:
        case VK_LMENU:
        case VK_RMENU:
        case VK_LWIN:
        case VK_RWIN:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
            return {};
        default:
            return {UNNAMED_KEY_CODE};
    }
}

}  // namespace

ConsoleKeyboard::ConsoleKeyboard(void* input) : input_(input) {
    DWORD mode = 0;
    if (GetConsoleMode(input_, &mode)) {
        const OutputLock lock;
        SetConsoleMode(input_, (mode | ANSWER_MODES) & ~TERMINAL_KEYS_MODE);
    }
}

void ConsoleKeyboard::sync() {
    // A line is read in chunks; what is left of it was typed before now.
    while (line_open_ && read_chunk()) {
    }
    line_.clear();
    next_ = 0;
    codes_.clear();
    FlushConsoleInputBuffer(input_);
}

int ConsoleKeyboard::read_key() {
    while (codes_.empty()) {
        if (keys_ended_) {
            return END_OF_INPUT;
        }
        INPUT_RECORD record{};
        DWORD count = 0;
        if (!ReadConsoleInputW(input_, &record, 1, &count)) {
            keys_ended_ = true;
            return END_OF_INPUT;
        }
        if (count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
            // A key held down may come as one event that counts its repeats.
            const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
            const std::vector<int> codes = codes_of_key(key);
            for (WORD repeat = 0; repeat < std::max<WORD>(key.wRepeatCount, 1); ++repeat) {
                codes_.insert(codes_.end(), codes.begin(), codes.end());
            }
        }
    }
    const int code = codes_.front();
    codes_.pop_front();
    return code;
}

int ConsoleKeyboard::read_byte() {
    const int byte = peek_byte();
    if (byte != END_OF_INPUT) {
        ++next_;
    }
    return byte;
}

int ConsoleKeyboard::peek_byte() {
    if (!fill_line()) {
        return END_OF_INPUT;
    }
    return static_cast<unsigned char>(line_[next_]);
}

bool ConsoleKeyboard::fill_line() {
    while (next_ == line_.size()) {
        line_.clear();
        next_ = 0;
        if (!read_chunk()) {
            return false;
        }
    }
    return true;
}

// Reads what the console gives of the typed line into line_; false once
// input has ended.
bool ConsoleKeyboard::read_chunk() {
    if (lines_ended_) {
        return false;
    }
    std::array<wchar_t, 4096> units;
    DWORD count = 0;
    if (!ReadConsoleW(input_, units.data(), static_cast<DWORD>(units.size()), &count, nullptr)) {
        lines_ended_ = true;
        line_open_ = false;
        return false;
    }
    // A read that Ctrl+C or Ctrl+Break cancelled gives nothing, and is not
    // the end of input: the control handler is ending the process, and the
    // next read waits meanwhile.
    std::wstring text = std::move(held_);
    held_.clear();
    text.append(units.data(), count);
    if (const std::size_t end = text.find(CTRL_Z); end != std::wstring::npos) {
        text.resize(end);
        lines_ended_ = true;
    }
    if (!lines_ended_ && !text.empty() &&
        (IS_HIGH_SURROGATE(text.back()) || text.back() == L'\r')) {
        held_ = text.substr(text.size() - 1);
        text.pop_back();
    }
    for (std::size_t at = text.find(L"\r\n"); at != std::wstring::npos;
         at = text.find(L"\r\n", at)) {
        text.erase(at, 1);
    }
    line_open_ = !lines_ended_ && (text.empty() || text.back() != L'\n');
    line_ += utf8_of_utf16(text);
    return !line_.empty() || !lines_ended_;
}

}  // namespace fichas
