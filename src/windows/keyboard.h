// Where the Windows game's keys and typed answers come from: the console's
// own input, or a pipe or a file given as standard input. Both give what
// the Console's input operations promise (see console.h).
#pragma once

namespace fichas {

class Keyboard {
public:
    Keyboard() = default;
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;
    Keyboard(Keyboard&&) = delete;
    Keyboard& operator=(Keyboard&&) = delete;
    virtual ~Keyboard() = default;

    virtual void sync() = 0;
    virtual int read_key() = 0;
    virtual int read_byte() = 0;
    virtual int peek_byte() = 0;
    // A person types here, and the console echoes the Enter that ends the
    // game.
    virtual bool is_typed() const = 0;
};

}  // namespace fichas
