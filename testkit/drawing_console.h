// A console that only draws: what the game writes goes through a
// TerminalOutput and waits there until its owner sends it with
// output().flush_to(). It has no keyboard: input has ended.
#pragma once

#include <string_view>

#include "console.h"
#include "terminal_output.h"

namespace fichas::testing {

class DrawingConsole final : public Console {
public:
    explicit DrawingConsole(TerminalOutput::Medium medium = TerminalOutput::Medium::terminal)
        : output_(medium) {}

    TerminalOutput& output() { return output_; }

    void clear() override { output_.clear(); }
    void set_attribute(Attribute word) override { output_.set_attribute(word); }
    void write(std::string_view bytes) override { output_.write(bytes); }
    // A frame goes out whole, when the owner sends it.
    void flush() override {}

    void sync() override {}
    int read_key() override { return END_OF_INPUT; }
    int read_byte() override { return END_OF_INPUT; }
    int peek_byte() override { return END_OF_INPUT; }

private:
    TerminalOutput output_;
};

}  // namespace fichas::testing
