# Read after CMake's rules for Apple's clang, from cmake/zig-macos.cmake.
#
# CMake learns the compiler's ABI from a verbose link, asking the linker too
# with -Wl,-v; Zig's linker takes no -v and fails the whole check.
set(CMAKE_CXX_VERBOSE_FLAG "-v")
