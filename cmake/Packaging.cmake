# Installation: on Windows, the folder a player gets in the release's zip;
# elsewhere, where Unix systems put games, and a Debian package of it.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerDocs.cmake)

if(WIN32)
  # One folder, as the zip holds it: the game, README.txt, the manual as
  # text where groff made it, LICENSE.txt and the examples, every text in
  # Windows' line ends (made here from the tree's own).
  # fichas_crlf_copy(SOURCE OUTPUT)
  function(fichas_crlf_copy source output)
    file(READ ${source} text)
    string(REGEX REPLACE "\r?\n" "\r\n" text "${text}")
    file(WRITE ${output}.new "${text}")
    file(COPY_FILE ${output}.new ${output} ONLY_IF_DIFFERENT)
    file(REMOVE ${output}.new)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  endfunction()
  set(fichas_windows_texts ${PROJECT_BINARY_DIR}/windows-texts)
  fichas_crlf_copy(${PROJECT_SOURCE_DIR}/LICENSE ${fichas_windows_texts}/LICENSE.txt)
  file(GLOB fichas_examples CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/examples ${PROJECT_SOURCE_DIR}/examples/*.txt)
  set(fichas_windows_examples "")
  foreach(example IN LISTS fichas_examples)
    fichas_crlf_copy(${PROJECT_SOURCE_DIR}/examples/${example} ${fichas_windows_texts}/examples/${example})
    list(APPEND fichas_windows_examples ${fichas_windows_texts}/examples/${example})
  endforeach()

  install(TARGETS fichas RUNTIME DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${fichas_windows_texts}/LICENSE.txt DESTINATION .)
  if(TARGET fichas_manual_text)
    install(FILES ${PROJECT_BINARY_DIR}/fichas.txt DESTINATION .)
  endif()
  install(FILES ${fichas_windows_examples} DESTINATION examples)
  return()
endif()

include(GNUInstallDirs)

# Debian and its derivatives keep games in games/ below the prefix
# (/usr/games, /usr/local/games), which is on their users' PATH; elsewhere,
# macOS included, no games directory is on the PATH and the game goes to
# bin/. The Debian package is built on Debian, so it always has games/.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND EXISTS /etc/debian_version)
  set(fichas_default_gamesdir games)
else()
  set(fichas_default_gamesdir ${CMAKE_INSTALL_BINDIR})
endif()
set(FICHAS_INSTALL_GAMESDIR ${fichas_default_gamesdir} CACHE STRING
    "Directory below the prefix for the game's executable")

install(TARGETS fichas RUNTIME DESTINATION ${FICHAS_INSTALL_GAMESDIR})
# Resolve every symbol at start and make the relocations read-only, as
# Debian's hardening does. ELF only: Apple's linker knows no -z and stops.
if(NOT APPLE)
  target_link_options(fichas PRIVATE -Wl,-z,relro,-z,now)
endif()

# Manual pages and changelogs are installed compressed, as Debian wants them.
# fichas_gzip(SOURCE OUTPUT_NAME)
function(fichas_gzip source output)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${output}
    COMMAND gzip -9 -n -c ${source} > ${CMAKE_CURRENT_BINARY_DIR}/${output}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND fichas_compressed_docs ${CMAKE_CURRENT_BINARY_DIR}/${output})
  set(fichas_compressed_docs ${fichas_compressed_docs} PARENT_SCOPE)
endfunction()
fichas_gzip(${PROJECT_SOURCE_DIR}/doc/fichas.6 fichas.6.gz)
fichas_gzip(${PROJECT_SOURCE_DIR}/doc/changelog changelog.gz)
add_custom_target(fichas_docs ALL DEPENDS ${fichas_compressed_docs})

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/fichas.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian names the licence of a package's files "copyright".
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fichas)
set(CPACK_PACKAGE_VENDOR "The fichas developers")
set(CPACK_PACKAGE_CONTACT "The fichas developers <fichas@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tile-merging puzzle for the text terminal")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A single-player puzzle on a 4 x 4 board of numbered tiles. The arrow keys
tilt the board, equal tiles that meet join into one of twice the value,
and a new tile appears after every tilt. Reach 2048 to win. A game can be
continued from a saved-game text file. The game's text is in Spanish.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The statically linked game of cmake/zig-linux.cmake, maybe of another
# architecture: no libraries to depend on, already stripped (the build
# machine's strip knows only its own architecture), and lintian told that
# the static link is meant.
if(FICHAS_STATIC_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${FICHAS_STATIC_DEBIAN_ARCHITECTURE})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_STRIP_FILES OFF)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/static.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME fichas)
endif()
include(CPack)
