// A console in memory, for tests: the player's typing comes from a script,
// and everything the game shows is recorded.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "console.h"
#include "screen_text.h"

namespace fichas {

class RecordingConsole final : public Console {
public:
    // The colours a console starts in: light grey on black.
    static constexpr Attribute START_ATTRIBUTE = 0x07;

    // Each entry of `typing` is what the player types the next time the game
    // waits for input with nothing typed left to read: key codes for
    // read_key(), a line such as "s\n" for read_byte(). Whatever of it the
    // game has not read by its next sync() is discarded, as typed-ahead input
    // is. Once the script is used up, input has ended.
    explicit RecordingConsole(std::vector<std::string> typing = {});

    struct Event {
        enum class Kind { clear, attribute, text, flush, sync };
        Kind kind;
        Attribute attribute = 0;  // for Kind::attribute
        std::string text;         // for Kind::text
    };

    const std::vector<Event>& events() const { return events_; }
    // Every byte written, in order, and the attribute each was written in.
    const std::string& text() const { return text_; }
    const std::vector<Attribute>& text_attributes() const { return text_attributes_; }
    // What the screen shows now: the runs written since the last clear, and
    // their bytes alone.
    const std::vector<TextRun>& screen_runs() const { return screen_.runs(); }
    const ScreenText& screen_text() const { return screen_; }
    std::string screen() const;
    Attribute attribute() const { return screen_.attribute().value_or(START_ATTRIBUTE); }
    // Script entries the game has not yet reached.
    std::size_t typing_left() const { return typing_.size(); }

    void clear() override;
    void set_attribute(Attribute word) override;
    void write(std::string_view bytes) override;
    void flush() override;
    void sync() override;
    int read_key() override;
    int read_byte() override;
    int peek_byte() override;

private:
    bool fill_pending();

    std::deque<std::string> typing_;
    std::string pending_;  // typed and not yet read
    std::vector<Event> events_;
    std::string text_;
    std::vector<Attribute> text_attributes_;
    ScreenText screen_;
};

}  // namespace fichas
