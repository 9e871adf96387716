// The terminal as a descriptor: writing to it whatever it takes, and its
// window's size. Nothing here knows what is drawn, so the session's signal
// handlers can use it.
#pragma once

#include <optional>
#include <string_view>

#include "window_size.h"

namespace fichas {

// The window of the terminal that `fd` writes to, as the terminal reports
// it; none when `fd` is not a terminal or the terminal knows no size.
std::optional<WindowSize> window_size(int fd);

// Writes all of `bytes` to `fd`, going on after a signal interrupts it and
// waiting, without spinning, while a non-blocking `fd` takes no more. With a
// `stall_limit_ms` of 0 or more it gives up once `fd` has taken nothing for
// that long. False when not all was written. Async-signal-safe, for the
// handlers that restore the terminal.
bool write_fully(int fd, std::string_view bytes, int stall_limit_ms = -1);

// Sent when the game lets go of the terminal, by any path: the terminal's
// own colours back, the cursor visible, and any synchronized update ended,
// since a signal may cut a frame short after its start.
inline constexpr std::string_view TERMINAL_RESTORE = "\x1b[0m\x1b[?25h\x1b[?2026l";

}  // namespace fichas
