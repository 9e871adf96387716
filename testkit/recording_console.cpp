/*
 * Records each output call as an event, and also keeps the bytes written, the attribute of each
 * byte and a ScreenText of the current screen. Input comes from the script one entry at a time.
 * read_key and read_byte take bytes from pending_. fill_pending refills pending_ from the script
 * only once it is empty, and sync throws away whatever is left unread of the current entry.
 */
#include "recording_console.h"

#include <utility>

namespace fichas {

RecordingConsole::RecordingConsole(std::vector<std::string> typing)
    : typing_(std::make_move_iterator(typing.begin()), std::make_move_iterator(typing.end())) {}

void RecordingConsole::clear() {
    events_.push_back({Event::Kind::clear, 0, {}});
    screen_.clear();
}

void RecordingConsole::set_attribute(Attribute word) {
    events_.push_back({Event::Kind::attribute, word, {}});
    screen_.set_attribute(word);
}

void RecordingConsole::write(std::string_view bytes) {
    events_.push_back({Event::Kind::text, 0, std::string(bytes)});
    text_.append(bytes);
    // Each byte is tagged with the attribute in force, which is START_ATTRIBUTE until
    // set_attribute is first called.
    text_attributes_.insert(text_attributes_.end(), bytes.size(), attribute());
    screen_.write(bytes);
}

std::string RecordingConsole::screen() const {
    std::string shown;
    for (const TextRun& run : screen_.runs()) {
        shown += run.text;
    }
    return shown;
}

void RecordingConsole::flush() { events_.push_back({Event::Kind::flush, 0, {}}); }

void RecordingConsole::sync() {
    events_.push_back({Event::Kind::sync, 0, {}});
    pending_.clear();
}

int RecordingConsole::read_key() { return read_byte(); }

int RecordingConsole::read_byte() {
    const int byte = peek_byte();
    if (byte != END_OF_INPUT) {
        pending_.erase(0, 1);
    }
    return byte;
}

int RecordingConsole::peek_byte() {
    if (!fill_pending()) {
        return END_OF_INPUT;
    }
    // The cast returns bytes from 0x80 up as 128 to 255 rather than as negative numbers.
    return static_cast<unsigned char>(pending_.front());
}

// The player types the next script entry once everything typed so far is read.
bool RecordingConsole::fill_pending() {
    // This is a loop so that an empty script entry is skipped instead of being taken as the end of
    // input.
    while (pending_.empty() && !typing_.empty()) {
        pending_ = std::move(typing_.front());
        typing_.pop_front();
    }
    return !pending_.empty();
}

}  // namespace fichas
