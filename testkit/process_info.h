// What the system tells about a process, or about one thread of this
// process: its state, the time it has run, what it has read and written,
// and the system call it is blocked in. The tests that watch the real game
// ask only this; each system answers from its own sources, in
// process_info_<system>.cpp: process_info_linux.cpp reads /proc. Where no
// answer is implemented, the tests that need one are not built.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace fichas::testing {

// A process that runs, or is blocked outside any system call.
inline constexpr long NOT_IN_A_SYSCALL = -1;

// What the system tells about a running process.
struct ProcessSample {
    char state = '?';             // R running, S sleeping, T stopped, Z zombie...
    std::uint64_t cpu_ticks = 0;  // user and system time
    std::uint64_t voluntary_switches = 0;
    std::uint64_t bytes_read = 0;  // by read(2) and the like
    std::uint64_t bytes_written = 0;
    std::uint64_t write_calls = 0;
    std::uint64_t peak_memory_kb = 0;        // the most it has had resident
    std::optional<long> blocked_in_syscall;  // unknown where the system does not tell
};

// Nothing once the process is gone.
std::optional<ProcessSample> sample_process(pid_t pid);

// The calls a program waits for input in.
bool is_wait_syscall(long number);

struct WriteTally {
    std::uint64_t bytes = 0;  // written, by calls that wrote something
    std::uint64_t calls = 0;  // made, whatever they returned
};

// The writes of a thread of this process, by its kernel thread id.
WriteTally thread_write_tally(pid_t thread);

// The number of the system call `thread` of this process sleeps in;
// nothing while it runs.
std::optional<long> blocked_in_syscall(pid_t thread);

}  // namespace fichas::testing
