// Starts a program on this console with its screen buffer ROWS lines high,
// as Windows 10 gives a console 9,001 lines of scrollback, and returns its
// exit status: the benchmark's classic-path frames are timed against the
// buffer's height with it.
//   console_rows ROWS PROGRAM
#include <windows.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    HANDLE output =
        CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output, &info) ||
        !SetConsoleScreenBufferSize(output,
                                    COORD{info.dwSize.X, static_cast<SHORT>(std::atoi(argv[1]))})) {
        return 3;
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string command_line = std::string("\"") + argv[2] + "\"";
    if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return 4;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
