// What the test and the job-control shell (job_shell.cpp) send each other
// over two pipes, one fixed-size record at a time.
#pragma once

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace fichas::testing::job_shell {

// To the test: the game's pid once it is started, each change of its state
// that waitpid() reports, and each command done.
struct Report {
    enum Kind : int { STARTED, WAIT_STATUS, DONE };
    Kind kind;
    int value;
};

// To the shell.
struct Command {
    enum Verb : int {
        FOREGROUND,  // fg: the terminal to the game's group, then SIGCONT to it
        CONTINUE,    // bg: SIGCONT to the group, the terminal staying the shell's
        SET_MODES,   // the terminal's modes set, as a shell's line editor does
    };
    Verb verb;
    termios modes;
};

// Writes the whole record, unless the other end is gone.
inline void write_fully(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace fichas::testing::job_shell
