/*
 * Keeps the console's input and output modes and the output's text attribute when constructed, and
 * gives them back when destroyed or on a control event. These globals and every console write
 * share one process-wide SRW lock. The control handler acquires the lock and never releases it, so
 * no frame is written after the restore.
 */
#include "console_state.h"

#include <windows.h>

namespace fichas {
namespace {

struct KeptMode {
    HANDLE handle = nullptr;
    DWORD mode = 0;
    bool kept = false;
};

// Shared with the control handler's thread, always under output_lock.
SRWLOCK output_lock = SRWLOCK_INIT;
KeptMode input_mode;
KeptMode output_mode;
WORD output_attribute = 0;

KeptMode kept_mode(HANDLE handle) {
    KeptMode kept{handle, 0, false};
    // GetConsoleMode fails for a pipe or a file, so only console handles are marked kept.
    kept.kept = handle != nullptr && GetConsoleMode(handle, &kept.mode);
    return kept;
}

// With output_lock held.
void restore_kept_state() {
    if (input_mode.kept) {
        SetConsoleMode(input_mode.handle, input_mode.mode);
    }
    if (output_mode.kept) {
        SetConsoleMode(output_mode.handle, output_mode.mode);
        SetConsoleTextAttribute(output_mode.handle, output_attribute);
    }
    // Both records are cleared, so a second restore changes nothing.
    input_mode = KeptMode{};
    output_mode = KeptMode{};
}

BOOL WINAPI give_back_on_control_event(DWORD /*event*/) {
    AcquireSRWLockExclusive(&output_lock);  // kept: the process is ending
    restore_kept_state();
    return FALSE;  // the default handler then ends the process
}

}  // namespace

KeptConsoleState::KeptConsoleState(void* input, void* output) {
    SetConsoleCtrlHandler(give_back_on_control_event, TRUE);
    const OutputLock lock;
    input_mode = kept_mode(input);
    output_mode = kept_mode(output);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (output_mode.kept && GetConsoleScreenBufferInfo(output, &info)) {
        output_attribute = info.wAttributes;
    } else {
        // Without a known attribute, the output mode is not restored either.
        output_mode.kept = false;
    }
}

KeptConsoleState::~KeptConsoleState() {
    {
        const OutputLock lock;
        restore_kept_state();
    }
    // The handler is removed only after the restore, outside the lock.
    SetConsoleCtrlHandler(give_back_on_control_event, FALSE);
}

OutputLock::OutputLock() { AcquireSRWLockExclusive(&output_lock); }

OutputLock::~OutputLock() { ReleaseSRWLockExclusive(&output_lock); }

}  // namespace fichas
