// What one thread of this process is doing and has done, from /proc: the
// system call it is blocked in, and its write(2) calls so far.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace fichas::testing {

// /proc's directory of a thread of this process, by its kernel thread id.
inline std::string thread_directory(pid_t thread) {
    return "/proc/self/task/" + std::to_string(thread) + "/";
}

struct WriteTally {
    std::uint64_t bytes = 0;  // written, by calls that wrote something
    std::uint64_t calls = 0;  // made, whatever they returned
};

// What `io_file` (a /proc io file) counts: bytes written and write calls.
inline WriteTally write_tally(const std::string& io_file) {
    WriteTally tally;
    std::ifstream io(io_file);
    for (std::string key, value; io >> key >> value;) {
        if (key == "wchar:") {
            tally.bytes = std::stoull(value);
        } else if (key == "syscw:") {
            tally.calls = std::stoull(value);
        }
    }
    return tally;
}

// The number of the system call `thread` sleeps in; nothing while it runs.
inline std::optional<long> blocked_in_syscall(pid_t thread) {
    std::ifstream file(thread_directory(thread) + "syscall");
    std::string number;
    if (!(file >> number) || number.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stol(number);
}

}  // namespace fichas::testing
