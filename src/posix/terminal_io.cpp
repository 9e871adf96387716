#include "terminal_io.h"

#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>

namespace fichas {

namespace {

// Waits until `fd` takes more output, for at most `limit_ms` (-1: for
// ever). select(2), not poll(2): macOS's poll() does not take terminals.
// Async-signal-safe.
bool wait_until_writable(int fd, int limit_ms) {
    if (fd >= FD_SETSIZE) {
        return false;
    }
    for (;;) {
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(fd, &writable);
        timeval timeout{limit_ms / 1000, static_cast<suseconds_t>(limit_ms % 1000) * 1000};
        const int count =
            select(fd + 1, nullptr, &writable, nullptr, limit_ms < 0 ? nullptr : &timeout);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        return count > 0;
    }
}

}  // namespace

bool write_fully(int fd, std::string_view bytes, int stall_limit_ms) {
    const bool limited = stall_limit_ms >= 0;
    while (!bytes.empty()) {
        // Asked first when limited, and then one byte written: a blocking
        // write to a terminal with less room than it is given would wait
        // for the reader.
        if (limited && !wait_until_writable(fd, stall_limit_ms)) {
            return false;
        }
        const ssize_t written = ::write(fd, bytes.data(), limited ? 1 : bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!limited && !wait_until_writable(fd, -1)) {
                return false;
            }
        } else {
            return false;  // nothing on a screen that does not take text can say so
        }
    }
    return true;
}

std::optional<WindowSize> window_size(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        return std::nullopt;
    }
    return WindowSize{size.ws_row, size.ws_col};
}

}  // namespace fichas
