// The game's screen through the classic console API, for a console that
// does not interpret virtual-terminal output. A drawing goes in as one
// WriteConsoleOutputW of its cells at the top of the window, after blanking
// only what the window shows and what the last drawing covered: the
// scrollback above stays as it was, and a frame costs the same whatever the
// buffer's height. Text written after a drawing without a clear (a
// question, a closing line) goes in at the cursor.
#pragma once

#include <optional>

#include "screen_text.h"

namespace fichas {

class ClassicScreen {
public:
    void clear();
    void set_attribute(Attribute word);
    void write(std::string_view bytes);
    // Sends what was written since the last sending to `output`, a console
    // screen buffer; the console's attribute is then the last word set.
    void send(void* output);

private:
    void draw(void* output);
    void write_in_place(void* output);
    void set_console_attribute(void* output, Attribute shown);

    ScreenText runs_;
    bool cleared_ = false;
    std::optional<Attribute> last_word_;
    // What this screen last gave SetConsoleTextAttribute.
    std::optional<Attribute> console_attribute_;
    // The rows the last drawing covered.
    int drawn_top_ = 0;
    int drawn_rows_ = 0;
};

}  // namespace fichas
