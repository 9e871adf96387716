#!/usr/bin/env bash
# The checked-in icon of fichas.exe is what scripts/make-icon draws, byte
# for byte: a Windows icon of four images.
#   icon_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/release_checks.sh"

"$source_dir/scripts/make-icon" "$work/fichas.ico"
cmp -s "$work/fichas.ico" "$source_dir/src/game_loop/fichas.ico" ||
  fail "src/game_loop/fichas.ico is not what scripts/make-icon draws: run it"
kind=$(file -b "$work/fichas.ico")
[[ $kind == "MS Windows icon resource - 4 icons"* ]] || fail "the icon is: $kind"
echo "icon ok"
