#!/usr/bin/env bash
# A whole game played from a pipe into a file, byte for byte against the
# golden record: plain text, one page per board. The saved game is a full
# board that any move ends, so no new tile and no chance enter the game.
#   plain_game_test.sh GAME EXAMPLES_DIR GOLDEN
set -euo pipefail
game=$(realpath "$1")
examples=$(realpath "$2")
golden=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$work"
cp "$examples/one-move-to-the-end.txt" partida.txt
# Load it; Esc and a no at once; a key that is ignored; Up, which ends the
# game; Enter for the final wait.
status=0
printf 's\npartida.txt\n\033n\nx\033[A\n' | "$game" >game.txt 2>errors.txt || status=$?
((status == 0)) || fail "exit status $status"
cmp game.txt "$golden" || { diff <(cat -A "$golden") <(cat -A game.txt) >&2 || true; fail "not the golden record"; }
[[ ! -s errors.txt ]] || fail "said on standard error: $(<errors.txt)"

# Output that cannot be written is no success: one line says so.
status=0
printf 'n\n\033s\n\n' | "$game" >/dev/full 2>errors.txt || status=$?
((status == 1)) || fail "exit status $status with a full disk"
(($(wc -l <errors.txt) == 1)) || fail "not one line on standard error: $(<errors.txt)"
[[ $(<errors.txt) == "fichas: no se ha podido escribir la salida: no queda espacio en el dispositivo" ]] ||
  fail "not the line for a full disk: $(<errors.txt)"
echo "plain game ok"
