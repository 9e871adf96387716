#!/usr/bin/env bash
# The macOS archive, unpacked into an empty directory: the files it holds
# and one universal game whose two slices are Mach-O executables, one for
# Intel and one for Apple Silicon. Nothing here runs them.
#   macos_archive_test.sh DIST SOURCE_DIR
set -euo pipefail
dist=$(realpath "$1")
source_dir=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/release_checks.sh"

archive=$(only_artifact "$dist" "fichas-*-macos.tar.gz")
top=$(basename "$archive" .tar.gz)
tar -xzf "$archive" -C "$work"
expect_listing "$(tar -tzf "$archive")" "$top" "$source_dir" LICENSE README.txt fichas fichas.6 \
  fichas.txt fichas.command
expect_manual_text "$work/$top/fichas.txt" "$source_dir/doc/fichas.6"
[[ -x $work/$top/fichas.command ]] || fail "fichas.command is not executable"
cmp -s "$work/$top/fichas.command" "$source_dir/doc/fichas.command" || fail "fichas.command is not doc/fichas.command"

game=$work/$top/fichas
[[ -x $game ]] || fail "the game is not executable"
lipo=$(command -v llvm-lipo || echo "$(llvm-config --bindir)/llvm-lipo")
slices=$("$lipo" -archs "$game" | tr ' ' '\n' | sort | xargs)
[[ $slices == "arm64 x86_64" ]] || fail "slices: $slices"
kind=$(file -b "$game")
[[ $kind == "Mach-O universal binary with 2 architectures"* ]] || fail "not universal: $kind"

# Each slice on its own, as file sees it, for the macOS the README names
# as the oldest it runs on.
oldest=$(sed -n 's/^It needs macOS \([0-9.]*\) .*/\1/p' "$work/$top/README.txt")
[[ -n $oldest ]] || fail "the README names no oldest macOS"
for slice in x86_64 arm64; do
  "$lipo" -thin "$slice" "$game" -output "$work/$slice"
  kind=$(file -b "$work/$slice")
  [[ $kind == "Mach-O 64-bit $slice executable"* ]] || fail "the $slice slice is: $kind"
  minimum=$(llvm-objdump --macho --private-headers "$work/$slice" | awk '$1 == "minos" { print $2 }')
  [[ $minimum == "$oldest" ]] || fail "the $slice slice needs macOS $minimum, the README says $oldest"
done
echo "$top ok"
