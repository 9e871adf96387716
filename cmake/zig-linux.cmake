# Cross-compiles fichas for Linux with Zig's `zig c++` against musl, linked
# statically: one executable that runs on any Linux of its architecture,
# whatever C library it has, or none. FICHAS_LINUX_ARCHITECTURE names the
# architecture: x86_64 or aarch64 (64-bit ARM, as on a Raspberry Pi).
#
#   cmake -S . -B build-linux-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-linux.cmake \
#     -DFICHAS_LINUX_ARCHITECTURE=aarch64 -DFICHAS_TESTS=OFF
set(CMAKE_SYSTEM_NAME Linux)

set(FICHAS_LINUX_ARCHITECTURE x86_64 CACHE STRING "x86_64 or aarch64")
if(NOT FICHAS_LINUX_ARCHITECTURE MATCHES "^(x86_64|aarch64)$")
  message(FATAL_ERROR
    "FICHAS_LINUX_ARCHITECTURE must be x86_64 or aarch64, not '${FICHAS_LINUX_ARCHITECTURE}'")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FICHAS_LINUX_ARCHITECTURE)
set(CMAKE_SYSTEM_PROCESSOR ${FICHAS_LINUX_ARCHITECTURE})
set(zig_target ${FICHAS_LINUX_ARCHITECTURE}-linux-musl)

include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Debian's name of the architecture, for the package of this build.
set(FICHAS_STATIC_DEBIAN_ARCHITECTURE amd64)
if(FICHAS_LINUX_ARCHITECTURE STREQUAL "aarch64")
  set(FICHAS_STATIC_DEBIAN_ARCHITECTURE arm64)
endif()
