# The manual page as plain text, for a player without man (Windows) or who
# would rather read it in a text viewer: no overstrikes, no colour codes,
# 78 columns, and CR LF line ends where CRLF is true.
#
#   cmake -DGROFF=groff -DINPUT=doc/fichas.6 -DOUTPUT=fichas.txt [-DCRLF=ON] -P render-manual.cmake
execute_process(
  COMMAND "${GROFF}" -man -Tascii -rcR=1 -P-cbou "${INPUT}"
  OUTPUT_VARIABLE text
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "groff could not render ${INPUT} (${status}): ${errors}")
endif()
if(CRLF)
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE "${OUTPUT}" "${text}")
