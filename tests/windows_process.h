// fichas.exe as the Windows tests start it: in a directory of the test's,
// with standard handles that the test gives it, waited for with a bound.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace fichas::testing {

// `path` opened so that a game started later inherits it.
inline HANDLE inheritable_file(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// fichas.exe started in `directory` with the given standard handles, made
// inheritable, and process creation flags; null when it cannot start.
inline HANDLE start_game(const std::string& directory, HANDLE input, HANDLE output, HANDLE error,
                         DWORD creation_flags = 0) {
    for (HANDLE handle : {input, output, error}) {
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    std::string command_line = "\"" FICHAS_EXE "\"";
    if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, creation_flags,
                        nullptr, directory.c_str(), &startup, &process)) {
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

// The game's exit status when it ends within `limit_ms`; nullopt when it
// has to be stopped. The process handle is closed.
inline std::optional<DWORD> wait_for_exit(HANDLE process, DWORD limit_ms) {
    std::optional<DWORD> status;
    if (WaitForSingleObject(process, limit_ms) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        status = code;
    } else {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
    }
    CloseHandle(process);
    return status;
}

}  // namespace fichas::testing
