#!/usr/bin/env bash
# The game's work per key, as instructions counted by callgrind (a count,
# which the machine's load does not move): the replay of bytes_per_key,
# with only the game's play_game() collected, divided by the keys.
#   bench/instructions_per_key.sh BUILD_DIR
set -euo pipefail
usage() { echo "usage: bench/instructions_per_key.sh BUILD_DIR"; }
[[ ${1:-} != @(-h|--help) ]] || { usage; exit 0; }
(($# == 1)) || { usage >&2; exit 2; }
replay=$1/bench/bytes_per_key
keys=200
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --toggle-collect='*play_game*' \
  --callgrind-out-file="$out/callgrind.%p" "$replay" >/dev/null 2>"$out/log"
# Only the game's process collects anything.
total=$(awk '/^totals:/ { sum += $2 } END { print sum }' "$out"/callgrind.*)
echo "instructions per key: $((total / keys)) (play_game, $keys keys)"
