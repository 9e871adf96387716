// The console's modes and attribute as the game found them, given back on
// every way out: the normal end, and Ctrl+C, Ctrl+Break or the closing of
// the window, whose handler runs on a thread of its own while the game may
// be sending a frame. Everything that writes to the console or changes its
// modes does so holding OutputLock; the handler takes the lock and keeps
// it, the process being at its end, so it never restores in the middle of
// a frame and nothing is written after it.
#pragma once

namespace fichas {

// For its lifetime: registers the control handler, then keeps the modes
// and the attribute of `input` and `output` where they are consoles (before
// the game changes any of them); at its end gives them back and removes the
// handler.
class KeptConsoleState {
public:
    KeptConsoleState(void* input, void* output);
    ~KeptConsoleState();
    KeptConsoleState(const KeptConsoleState&) = delete;
    KeptConsoleState& operator=(const KeptConsoleState&) = delete;
    KeptConsoleState(KeptConsoleState&&) = delete;
    KeptConsoleState& operator=(KeptConsoleState&&) = delete;
};

class OutputLock {
public:
    OutputLock();
    ~OutputLock();
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;
    OutputLock(OutputLock&&) = delete;
    OutputLock& operator=(OutputLock&&) = delete;
};

}  // namespace fichas
