#!/usr/bin/env bash
# The source archive, unpacked into an empty directory: it holds the files
# of the commit, no more and no fewer, and builds with plain CMake into a
# game that plays the scripted game.
#   source_archive_test.sh DIST SOURCE_DIR
set -euo pipefail
dist=$(realpath "$1")
source_dir=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/release_checks.sh"

archive=$(only_artifact "$dist" "fichas-+([0-9.]).tar.gz")
top=$(basename "$archive" .tar.gz)
tar -xzf "$archive" -C "$work"

committed=$(git -C "$source_dir" ls-tree -r --name-only HEAD | sort)
held=$(tar -tzf "$archive" | grep -v '/$' | sed "s|^$top/||" | sort)
[[ $held == "$committed" ]] || fail "the archive is not the commit's tree: $(diff <(echo "$committed") <(echo "$held"))"

unpacked=$work/$top
cmake -S "$unpacked" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DFICHAS_TESTS=OFF >/dev/null ||
  fail "CMake cannot configure the unpacked sources"
cmake --build "$work/build" -j"$(nproc)" >/dev/null || fail "the unpacked sources do not build"
"$unpacked/tests/plain_game_test.sh" "$work/build/fichas" "$unpacked/examples" \
  "$unpacked/tests/golden/one_move_to_the_end.txt"
echo "$top ok"
