// Everything the game changes in the process and in its terminal, owned in
// one place: the standard descriptors it makes sure of, the modes it found
// and the modes it sets, the self-pipe that wakes the game to repaint, the
// stack its ending handlers run on, and every signal disposition it
// installs.
//
// Each step of the setup registers its own undo as soon as it is done; the
// teardown runs them in reverse, on every way out: the destructor (a normal
// end or an exception), and any signal whose default ends the process, after
// which the process dies by that same signal. Stop and continue are handled
// as a shell expects: the terminal is given back while the game is stopped
// and taken again, modes read afresh, once the game is in the foreground.
//
// The signal handlers reach the session through state of this file alone,
// so there is exactly one session at a time; a second one is refused.
#pragma once

namespace fichas {

class TerminalSession {
public:
    // Whose modes the terminal is in.
    enum class Mode {
        parent,  // the modes found at start (or after a stop, if changed meanwhile)
        line,    // typed answers: canonical input with echo, whatever the parent left
        key,     // play: no echo, no canonical input, no flow control
    };

    // Why the game is asked to draw its screen again.
    struct RepaintRequest {
        bool continued = false;  // after a stop, or any SIGCONT
        bool resized = false;
    };

    // Throws std::logic_error while another session exists.
    TerminalSession(int input_fd, int output_fd);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;
    TerminalSession(TerminalSession&&) = delete;
    TerminalSession& operator=(TerminalSession&&) = delete;

    bool input_is_terminal() const;
    bool output_is_terminal() const;

    // Puts the terminal in `mode`; nothing when input is not a terminal.
    void use_mode(Mode mode);
    Mode mode() const;

    // Called before each write to the output. Returns once the game may
    // write to its terminal: a game in the background waits stopped until it
    // is brought to the foreground, as a job that reads from the terminal
    // does, wherever its input comes from. At once when output is no
    // terminal, or where the game cannot be stopped; a game that then draws
    // in the background gives the terminal back there too.
    void about_to_write();

    // Readable when a repaint has been requested; below FD_SETSIZE, or -1
    // when there is no such descriptor to wait on and the game does not
    // repaint.
    int repaint_fd() const;
    // Empties the requests that have arrived so far.
    RepaintRequest take_repaint_request();

private:
    // The steps in order, each registering its undo.
    static void set_up(int input_fd, int output_fd);
};

}  // namespace fichas
