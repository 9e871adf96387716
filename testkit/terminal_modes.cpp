/*
 * Reads the modes a new pseudo-terminal starts in, and compares and classifies termios settings.
 * fresh_terminal_modes opens a pty pair only to read its slave side's modes, then closes both
 * ends.
 */
#include "terminal_modes.h"

#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace fichas::testing {

termios fresh_terminal_modes() {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "openpty");
    }
    termios modes{};
    tcgetattr(slave, &modes);
    close(slave);
    close(master);
    return modes;
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Key mode needs canonical input and echo both off, line mode both on, so a mix of the two is
// neither.
bool is_key_mode(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO)) == 0; }

bool is_line_mode(const termios& modes) {
    return (modes.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

}  // namespace fichas::testing
