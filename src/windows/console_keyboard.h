// Keys and typed answers from the console's own input, read as the console
// holds them, in UTF-16:
//
// - A key during play is a key-down event read with ReadConsoleInputW and
//   told by its virtual-key code: the arrows give ARROW_PREFIX and their
//   scan code, Esc gives ESCAPE_CODE, a key that only modifies others
//   (Shift, Ctrl, Alt, the locks) nothing, and every other key, whatever
//   character it types, UNNAMED_KEY_CODE. Nothing but a failed read ends the
//   keys.
// - A typed answer is read with ReadConsoleW, line by line as the console
//   echoes and edits it, and handed on as UTF-8, so that a name typed in any
//   script names exactly its file; no code page comes in between. CR LF
//   arrives as LF, and Ctrl+Z ends the input, as in the C runtime's text
//   mode.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "keyboard.h"

namespace fichas {

class ConsoleKeyboard final : public Keyboard {
public:
    // `input` is a console input handle; it stays open. Typed answers are
    // echoed and edited by the console whatever mode it was left in.
    explicit ConsoleKeyboard(void* input);

    // Discards every key pressed and every line typed and not yet read,
    // the rest of a line already partly read however long it is.
    void sync() override;
    int read_key() override;
    int read_byte() override;
    int peek_byte() override;
    bool is_typed() const override { return true; }

private:
    bool fill_line();
    bool read_chunk();

    void* input_;
    std::deque<int> codes_;  // the second code of an arrow
    std::string line_;       // typed text read and not yet consumed, UTF-8
    std::size_t next_ = 0;
    // The end of the last read that pairs with the next read's start: a high
    // surrogate, or a CR whose LF is still to come.
    std::wstring held_;
    bool line_open_ = false;  // the last read ended before the line's end
    bool keys_ended_ = false;
    bool lines_ended_ = false;
};

}  // namespace fichas
