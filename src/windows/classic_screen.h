// The game's screen through the classic console API, for a console that
// does not interpret virtual-terminal output. A drawing goes in at the top
// of the window, as one WriteConsoleOutputW of its cells after blanking
// only what the window shows and what the last drawing covered: the
// scrollback above stays as it was, and a frame costs the same whatever the
// buffer's height. Where the console still shows the last drawing as it
// left it, a drawing writes only the rows from the first that changed to
// the last, as one rectangle, and blanks the rows that only the last
// drawing covered. Text written after a drawing without a clear (a
// question, a closing line) goes in at the cursor.
#pragma once

#include <optional>
#include <vector>

#include "screen_cells.h"
#include "screen_text.h"

struct _CHAR_INFO;  // <windows.h>'s CHAR_INFO

namespace fichas {

class ClassicScreen {
public:
    ClassicScreen();
    ~ClassicScreen();
    ClassicScreen(const ClassicScreen&) = delete;
    ClassicScreen& operator=(const ClassicScreen&) = delete;
    ClassicScreen(ClassicScreen&&) = delete;
    ClassicScreen& operator=(ClassicScreen&&) = delete;

    void clear();
    void set_attribute(Attribute word);
    void write(std::string_view bytes);
    // Sends what was written since the last sending to `output`, a console
    // screen buffer; the console's attribute is then the last word set.
    void send(void* output);

private:
    // Where a drawing went and the console as it left it: its buffer, its
    // window, the cursor and the attribute that blanks.
    struct Layout {
        int top = 0;
        int buffer_columns = 0;
        int buffer_rows = 0;
        int window_left = 0;
        int window_top = 0;
        int window_right = 0;
        int window_bottom = 0;
        int cursor_column = 0;
        int cursor_row = 0;
        Attribute blank = 0;
        bool operator==(const Layout&) const = default;
    };

    void draw(void* output);
    void draw_whole(void* output, const Layout& layout);
    void draw_changes(void* output, const Layout& layout);
    void write_rows(void* output, const Layout& layout, int first, int last, int columns);
    void write_in_place(void* output);
    void set_console_attribute(void* output, Attribute shown);

    ScreenText runs_;
    bool cleared_ = false;
    std::optional<Attribute> last_word_;
    // What this screen last gave SetConsoleTextAttribute.
    std::optional<Attribute> console_attribute_;
    // The last drawing's cells and top row, and the next one's cells.
    ScreenCells drawn_;
    int drawn_top_ = 0;
    ScreenCells next_;
    // The console as the last drawing left it, while nothing else has been
    // written to it since.
    std::optional<Layout> shown_;
    std::vector<_CHAR_INFO> rectangle_;  // the cells of one WriteConsoleOutputW
};

}  // namespace fichas
