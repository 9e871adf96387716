// The process probes of process_info.h, from Linux's /proc.
#include <sys/syscall.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "process_info.h"

namespace fichas::testing {
namespace {

struct IoCounts {
    std::uint64_t bytes_read = 0;
    std::uint64_t bytes_written = 0;
    std::uint64_t write_calls = 0;
};

IoCounts io_counts(const std::string& io_file) {
    IoCounts counts;
    std::ifstream io(io_file);
    for (std::string key, value; io >> key >> value;) {
        if (key == "rchar:") {
            counts.bytes_read = std::stoull(value);
        } else if (key == "wchar:") {
            counts.bytes_written = std::stoull(value);
        } else if (key == "syscw:") {
            counts.write_calls = std::stoull(value);
        }
    }
    return counts;
}

// The number of the system call a syscall file names; "running" while the
// thread runs and -1 while it is blocked outside a call (a page fault) both
// read as NOT_IN_A_SYSCALL. Nothing where the file cannot be read.
std::optional<long> syscall_in(const std::string& syscall_file) {
    std::ifstream file(syscall_file);
    std::string word;
    if (!(file >> word)) {
        return std::nullopt;
    }
    const bool in_a_call = word.find_first_not_of("0123456789") == std::string::npos;
    return in_a_call ? std::stol(word) : NOT_IN_A_SYSCALL;
}

// The directory of a thread of this process, by its kernel thread id.
std::string thread_directory(pid_t thread) {
    return "/proc/self/task/" + std::to_string(thread) + "/";
}

}  // namespace

std::optional<ProcessSample> sample_process(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/";
    ProcessSample sample;
    std::ifstream stat_file(dir + "stat");
    std::string stat;
    if (!std::getline(stat_file, stat)) {
        return std::nullopt;
    }
    // The command name may hold spaces and parentheses: fields follow the last ')'.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> field;
    for (std::string word; fields >> word;) {
        field.push_back(word);
    }
    if (field.size() < 13) {
        return std::nullopt;
    }
    sample.state = field[0][0];
    sample.cpu_ticks = std::stoull(field[11]) + std::stoull(field[12]);  // utime, stime

    std::ifstream status_file(dir + "status");
    for (std::string line; std::getline(status_file, line);) {
        if (line.starts_with("voluntary_ctxt_switches:")) {
            sample.voluntary_switches = std::stoull(line.substr(line.find(':') + 1));
        } else if (line.starts_with("VmHWM:")) {
            sample.peak_memory_kb = std::stoull(line.substr(line.find(':') + 1));
        }
    }
    const IoCounts io = io_counts(dir + "io");
    sample.bytes_read = io.bytes_read;
    sample.bytes_written = io.bytes_written;
    sample.write_calls = io.write_calls;
    sample.blocked_in_syscall = syscall_in(dir + "syscall");
    return sample;
}

bool is_wait_syscall(long number) {
#ifdef SYS_poll
    if (number == SYS_poll) {
        return true;
    }
#endif
#ifdef SYS_select
    if (number == SYS_select) {
        return true;
    }
#endif
    return number == SYS_ppoll || number == SYS_pselect6;
}

WriteTally thread_write_tally(pid_t thread) {
    const IoCounts io = io_counts(thread_directory(thread) + "io");
    return {io.bytes_written, io.write_calls};
}

std::optional<long> blocked_in_syscall(pid_t thread) {
    const std::optional<long> number = syscall_in(thread_directory(thread) + "syscall");
    if (number == NOT_IN_A_SYSCALL) {
        return std::nullopt;
    }
    return number;
}

}  // namespace fichas::testing
