#!/usr/bin/env bash
# The Linux archive of one architecture, unpacked into an empty directory
# as a player would: the files it holds, a game that `file` calls static of
# that architecture, a scripted game from a pipe and a game in a terminal,
# each through the emulator where the game is foreign.
#   linux_archive_test.sh DIST SOURCE_DIR ARCHITECTURE WHAT_FILE_SAYS [EMULATOR]
set -euo pipefail
dist=$(realpath "$1")
source_dir=$(realpath "$2")
architecture=$3
expected_kind=$4
emulator=${5:-}
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
source "$(dirname "${BASH_SOURCE[0]}")/release_checks.sh"

archive=$(only_artifact "$dist" "fichas-*-$architecture-linux.tar.gz")
top=$(basename "$archive" .tar.gz)
tar -xzf "$archive" -C "$work"
expect_listing "$(tar -tzf "$archive")" "$top" "$source_dir" LICENSE README.txt fichas fichas.6 fichas.txt

unpacked=$work/$top
expect_manual_text "$unpacked/fichas.txt" "$source_dir/doc/fichas.6"
kind=$(file -b "$unpacked/fichas")
[[ $kind == "ELF 64-bit LSB executable, $expected_kind"*"statically linked"* ]] ||
  fail "the game is not a static $expected_kind executable: $kind"

# The game as the tests start it: through the emulator where there is one.
if [[ -n $emulator ]]; then
  printf '#!/bin/sh\nexec %s %s "$@"\n' "$emulator" "$unpacked/fichas" >"$work/game"
  chmod +x "$work/game"
  game=$work/game
else
  game=$unpacked/fichas
fi

"$source_dir/tests/plain_game_test.sh" "$game" "$unpacked/examples" \
  "$source_dir/tests/golden/one_move_to_the_end.txt"
"$here/terminal_game_test.sh" "$game" "$unpacked/examples"
echo "$top ok"
