#include "terminal_console.h"

#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "code_page_437.h"
#include "platform.h"

namespace fichas {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using Mode = TerminalSession::Mode;

// select(2)'s timeout for a wait until `deadline`, rounded up to whole
// microseconds so that the wait is never cut short; null waits without end.
timeval* timeout_until(const std::optional<steady_clock::time_point>& deadline, timeval& timeout) {
    if (!deadline) {
        return nullptr;
    }
    const auto left =
        std::max(std::chrono::ceil<std::chrono::microseconds>(*deadline - steady_clock::now()),
                 std::chrono::microseconds{0});
    timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000);
    timeout.tv_usec = static_cast<suseconds_t>(left.count() % 1'000'000);
    return &timeout;
}

// The reason in the game's language: the C library's text follows the
// locale, which the game never sets, and would come in English.
std::string reason_of(int error) {
    switch (error) {
        case ENOSPC:
            return "no queda espacio en el dispositivo";
        case EDQUOT:
            return "se ha agotado la cuota de disco";
        case EFBIG:
            return "el archivo es demasiado grande";
        case EIO:
            return "error de entrada/salida";
        case EPIPE:
            return "nadie lee la tuberia";
        default:
            return "error " + std::to_string(error) + " del sistema";
    }
}

void report_output_failure(int error) {
    write_fully(STDERR_FILENO, output_failure_line(reason_of(error)) + "\n");
}

}  // namespace

TerminalOutput terminal_output_for(int fd) {
    if (isatty(fd) != 1) {
        return TerminalOutput(TerminalOutput::Medium::plain_text);
    }
    return TerminalOutput(
        TerminalOutput::Medium::terminal, TerminalOutput::LineEnd::lf,
        [fd] { return window_size(fd); }, TerminalOutput::Frames::changes);
}

bool flush_to(TerminalOutput& output, int fd) {
    const bool written = write_fully(fd, output.end_frame());
    output.clear_pending();
    return written;
}

TerminalConsole::TerminalConsole(int input_fd, int output_fd)
    : session_(input_fd, output_fd),
      input_fd_(input_fd),
      output_fd_(output_fd),
      output_(terminal_output_for(output_fd)),
      decoder_(session_.input_is_terminal() ? KeyDecoder::Timing::typed
                                            : KeyDecoder::Timing::untimed) {}

TerminalConsole::~TerminalConsole() { finish_output(); }

// A terminal echoes the Enter that ends the game; from a pipe or a file no
// one does, and the game's last line would stay open, the next output (a
// shell's prompt, a record's end) joined to it.
bool TerminalConsole::finish_output() {
    if (line_open_ && !session_.input_is_terminal()) {
        output_.write("\n");
        line_open_ = false;
    }
    send_output();
    return !output_failed_;
}

// Play begins with a drawing: from here to the next typed answer, keys are
// neither echoed nor held for Enter, also between two reads.
void TerminalConsole::clear() {
    session_.use_mode(Mode::key);
    output_.clear();
    line_open_ = false;  // a new page
    screen_cleared_ = true;
}

void TerminalConsole::set_attribute(Attribute word) { output_.set_attribute(word); }

void TerminalConsole::write(std::string_view bytes) {
    output_.write(bytes);
    if (!bytes.empty()) {
        line_open_ = bytes.back() != '\n';
    }
}

void TerminalConsole::flush() {}

void TerminalConsole::sync() {
    // From a pipe or a file every byte is meant: none is typed ahead.
    if (!session_.input_is_terminal()) {
        return;
    }
    tcflush(input_fd_, TCIFLUSH);
    input_start_ = input_end_ = 0;
    decoder_.reset();
    codes_.clear();
}

int TerminalConsole::read_key() {
    if (!codes_.empty()) {
        return next_queued_code();
    }
    session_.use_mode(Mode::key);
    while (codes_.empty()) {
        if (has_buffered_input()) {
            const KeyCodes codes = decoder_.feed(static_cast<std::uint8_t>(input_[input_start_]));
            if (!codes.leaves_byte()) {
                ++input_start_;
            }
            if (is_repaint_key(codes)) {
                repaint_whole_screen();
            } else {
                queue(codes);
            }
            continue;
        }
        const std::optional<milliseconds> limit = decoder_.time_left();
        switch (fill_input(limit)) {
            case Wait::input:
                break;
            case Wait::timed_out:
                queue(decoder_.elapse(*limit));
                break;
            case Wait::ended:
                queue(decoder_.finish());
                if (codes_.empty()) {
                    return END_OF_INPUT;
                }
                break;
        }
    }
    return next_queued_code();
}

int TerminalConsole::read_byte() {
    const int byte = peek_byte();
    if (byte != END_OF_INPUT) {
        ++input_start_;
    }
    return byte;
}

int TerminalConsole::peek_byte() {
    session_.use_mode(Mode::line);
    if (fill_input(std::nullopt) != Wait::input) {
        return END_OF_INPUT;
    }
    return static_cast<unsigned char>(input_[input_start_]);
}

// Output kept in a file or a pipe that cannot be written (a full disk, an
// I/O error) is told once, and the game still plays to its end. A terminal
// that has gone has no one left to tell: the game ends quietly as its input
// ends.
void TerminalConsole::send_output() {
    if (output_.end_frame().empty()) {
        return;
    }
    session_.about_to_write();
    if (flush_to(output_, output_fd_)) {
        return;
    }
    if (!session_.output_is_terminal() && !output_failed_) {
        output_failed_ = true;
        report_output_failure(errno);
    }
}

// Sends what is pending, then blocks until input is ready, the limit passes
// or input has ended; repaints meanwhile after a stop or a resize.
TerminalConsole::Wait TerminalConsole::wait_for_input(std::optional<milliseconds> limit) {
    send_output();
    std::optional<steady_clock::time_point> deadline;
    if (limit) {
        deadline = steady_clock::now() + *limit;
    }
    // select(2), not poll(2): macOS's poll() does not take terminals.
    const int repaint_fd = session_.repaint_fd();
    if (input_fd_ >= FD_SETSIZE) {
        return Wait::input;  // select(2) cannot take it: read(2) waits instead
    }
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(input_fd_, &readable);
        if (repaint_fd >= 0) {
            FD_SET(repaint_fd, &readable);
        }
        timeval timeout{};
        const int ready = select(std::max(input_fd_, repaint_fd) + 1, &readable, nullptr, nullptr,
                                 timeout_until(deadline, timeout));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return Wait::ended;
        }
        if (ready == 0) {
            return Wait::timed_out;
        }
        if (repaint_fd >= 0 && FD_ISSET(repaint_fd, &readable)) {
            repaint(session_.take_repaint_request());
        }
        // End of input and errors count too: read(2) then tells that input
        // ended.
        if (FD_ISSET(input_fd_, &readable)) {
            return Wait::input;
        }
    }
}

TerminalConsole::Wait TerminalConsole::fill_input(std::optional<milliseconds> limit) {
    while (!has_buffered_input()) {
        const Wait wait = wait_for_input(limit);
        if (wait != Wait::input) {
            return wait;
        }
        const ssize_t count = ::read(input_fd_, input_.data(), input_.size());
        if (count > 0) {
            input_start_ = 0;
            input_end_ = static_cast<std::size_t>(count);
            record_echoed_answer();
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return Wait::ended;
        }
    }
    return Wait::input;
}

void TerminalConsole::queue(const KeyCodes& codes) {
    codes_.insert(codes_.end(), codes.begin(), codes.end());
}

int TerminalConsole::next_queued_code() {
    const int code = codes_.front();
    codes_.pop_front();
    return code;
}

// In line mode the terminal echoed every line as it was typed, and the
// game reads whole lines: what it has read is on the screen, below the
// question it answers.
void TerminalConsole::record_echoed_answer() {
    if (session_.mode() != Mode::line) {
        return;
    }
    const std::string_view typed(input_.data() + input_start_, input_end_ - input_start_);
    output_.note_shown(echo_as_shown(typed, cursor_column()));
}

// Where the screen's last line ends: its text is code page 437, a column to
// a byte.
std::size_t TerminalConsole::cursor_column() const {
    const std::string_view text = output_.screen().text();
    const std::size_t line_end = text.rfind('\n');
    return line_end == std::string_view::npos ? text.size() : text.size() - line_end - 1;
}

// Ctrl-L, as in other terminal programs: a key of its own, which nothing
// else sends alone.
bool TerminalConsole::is_repaint_key(const KeyCodes& codes) const {
    constexpr int CTRL_L = 0x0C;
    return session_.output_is_terminal() && codes.size() == 1 && codes[0] == CTRL_L;
}

// For a screen that another program's output has spoiled: the whole screen
// is drawn again from what the game wrote, and the game goes on waiting.
void TerminalConsole::repaint_whole_screen() {
    output_.repaint();
    send_output();
}

// Draws again what the screen showed, colours included, as a stop reset
// them. After a stop the shell has written over the screen, so all of it
// is drawn again from the top, once however many times the game was
// continued. After a resize only a screen drawn from a clear is: text
// written line after line, as before the first board, is the terminal's own
// to rewrap, and drawn again it would show twice. An answer being typed is
// the terminal driver's until Enter: it is still read, but what was typed
// of it is not drawn again.
void TerminalConsole::repaint(TerminalSession::RepaintRequest request) {
    const bool whole_screen = request.continued && !output_.screen().empty();
    if (!whole_screen && !(request.resized && screen_cleared_)) {
        return;
    }
    output_.repaint();
    screen_cleared_ = true;
    send_output();
}

std::unique_ptr<Console> open_console() {
    return std::make_unique<TerminalConsole>(STDIN_FILENO, STDOUT_FILENO);
}

std::int64_t current_time() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace fichas
