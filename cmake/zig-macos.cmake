# Cross-compiles fichas for macOS with Zig's `zig c++`, which carries clang,
# libc++ and macOS's own headers and system library stubs, for the one
# architecture named by CMake's CMAKE_OSX_ARCHITECTURES: x86_64 (Intel Macs)
# or arm64 (Apple Silicon).
#
#   cmake -S . -B build-macos-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-macos.cmake \
#     -DCMAKE_OSX_ARCHITECTURES=arm64 -DFICHAS_TESTS=OFF
#
# What it builds cannot run here.
set(CMAKE_SYSTEM_NAME Darwin)

# Zig makes no universal binaries: one architecture a build.
if(CMAKE_OSX_ARCHITECTURES STREQUAL "x86_64")
  set(zig_target x86_64-macos)
elseif(CMAKE_OSX_ARCHITECTURES STREQUAL "arm64")
  set(zig_target aarch64-macos)
else()
  message(FATAL_ERROR
    "CMAKE_OSX_ARCHITECTURES must be x86_64 or arm64, not '${CMAKE_OSX_ARCHITECTURES}'")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${CMAKE_OSX_ARCHITECTURES})

include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX "${CMAKE_CURRENT_LIST_DIR}/zig-macos-rules.cmake")
