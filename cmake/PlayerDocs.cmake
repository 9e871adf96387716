# What a player reads beside the game in a release archive, made for the
# platform of this build: README.txt from doc/player-readme.in, and
# fichas.txt, the manual rendered as text (where groff is at hand). Both are
# made in the build tree; scripts/release and, on Windows, the install
# rules take them from there.

# The player's platform and the names of its archive and folder, as
# scripts/release makes them.
if(WIN32)
  set(fichas_player_platform windows)
  set(fichas_player_folder fichas-${PROJECT_VERSION}-windows-x86_64)
  set(fichas_player_archive ${fichas_player_folder}.zip)
  set(fichas_player_system "Windows (64-bit)")
elseif(APPLE)
  set(fichas_player_platform macos)
  set(fichas_player_folder fichas-${PROJECT_VERSION}-macos)
  set(fichas_player_archive ${fichas_player_folder}.tar.gz)
  set(fichas_player_system "macOS")
else()
  set(fichas_player_platform linux)
  set(fichas_player_folder fichas-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR}-linux)
  set(fichas_player_archive ${fichas_player_folder}.tar.gz)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(fichas_player_system "Linux on 64-bit ARM")
    set(fichas_player_machine "64-bit ARM (aarch64: Raspberry Pi OS 64-bit and the like)")
  else()
    set(fichas_player_system "Linux on a PC")
    set(fichas_player_machine "a 64-bit PC (${CMAKE_SYSTEM_PROCESSOR})")
  endif()
endif()

# fichas_player_readme(TEMPLATE OUTPUT): the template's text for this
# platform. A line "%NAME..." starts a part kept only on the platforms it
# names (linux, macos, windows), "%end" ends it; @VERSION@, @SYSTEM@,
# @MACHINE@, @ARCHIVE@ and @FOLDER@ are filled in; a line of only - or =
# is made as long as the line above it; Windows' copy has CR LF.
function(fichas_player_readme template output)
  set(VERSION ${PROJECT_VERSION})
  set(SYSTEM ${fichas_player_system})
  set(MACHINE ${fichas_player_machine})
  set(ARCHIVE ${fichas_player_archive})
  set(FOLDER ${fichas_player_folder})
  # The text goes through a CMake list of lines: its semicolons and
  # brackets are hidden meanwhile, and come back with the fill-in.
  set(semicolon ";")
  set(open_bracket "[")
  set(close_bracket "]")
  file(READ ${template} text)
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE ";" "@semicolon@" text "${text}")
  string(REPLACE "[" "@open_bracket@" text "${text}")
  string(REPLACE "]" "@close_bracket@" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")

  set(result "")
  set(previous "")
  set(kept TRUE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^%(.*)$")
      string(REPLACE " " ";" platforms "${CMAKE_MATCH_1}")
      if(platforms STREQUAL "end" OR fichas_player_platform IN_LIST platforms)
        set(kept TRUE)
      else()
        set(kept FALSE)
      endif()
      continue()
    endif()
    if(NOT kept)
      continue()
    endif()
    string(CONFIGURE "${line}" line @ONLY)
    if(line MATCHES "^(-|=)+$" AND NOT previous STREQUAL "")
      string(LENGTH "${previous}" length)
      string(REPEAT "${CMAKE_MATCH_1}" ${length} line)
    endif()
    string(APPEND result "${line}\n")
    set(previous "${line}")
  endforeach()
  if(WIN32)
    string(REPLACE "\n" "\r\n" result "${result}")
  endif()
  file(WRITE ${output}.new "${result}")
  file(COPY_FILE ${output}.new ${output} ONLY_IF_DIFFERENT)
  file(REMOVE ${output}.new)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${template})
endfunction()

fichas_player_readme(${PROJECT_SOURCE_DIR}/doc/player-readme.in ${PROJECT_BINARY_DIR}/README.txt)

find_program(FICHAS_GROFF groff)
if(FICHAS_GROFF)
  set(fichas_crlf OFF)
  if(WIN32)
    set(fichas_crlf ON)
  endif()
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/fichas.txt
    COMMAND ${CMAKE_COMMAND} -DGROFF=${FICHAS_GROFF} -DINPUT=${PROJECT_SOURCE_DIR}/doc/fichas.6
            -DOUTPUT=${PROJECT_BINARY_DIR}/fichas.txt -DCRLF=${fichas_crlf}
            -P ${CMAKE_CURRENT_LIST_DIR}/render-manual.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/fichas.6 ${CMAKE_CURRENT_LIST_DIR}/render-manual.cmake
    VERBATIM)
  add_custom_target(fichas_manual_text ALL DEPENDS ${PROJECT_BINARY_DIR}/fichas.txt)
else()
  message(STATUS "No groff: the manual as text (fichas.txt) is not made")
endif()
