#!/usr/bin/env bash
# A game in a real terminal (tmux): the start question, a saved game
# loaded, one move that joins two tiles, Esc, the quit question, the
# closing; the game exits with 0 and leaves the terminal's modes as it
# found them.
#   terminal_game_test.sh GAME EXAMPLES_DIR
# GAME may be a script that starts the game through an emulator.
set -euo pipefail
game=$(realpath "$1")
examples=$(realpath "$2")
socket=fichas-release-$$
work=$(mktemp -d)
cleanup() {
  [[ -z ${events_PID:-} ]] || kill "$events_PID" 2>/dev/null || true
  tmux kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

tmux() { env -u TMUX tmux -L "$socket" "$@"; }
screen() { tmux capture-pane -p -t game; }
fail() {
  echo "FAIL: $*" >&2
  echo "--- the screen:" >&2
  screen >&2 || true
  exit 1
}

# Far beyond what the game needs, even under an emulator on a busy machine.
give_up_seconds=60
source "$(dirname "${BASH_SOURCE[0]}")/../tmux_waits.sh"

# wait_for TEXT [grep option...]
wait_for() {
  until screen | grep -q "${@:2}" -- "$1"; do
    next_event || fail "the screen never showed: $1"
  done
}

# Until the game, its emulator if any, and tmux all sleep, none having run
# between two looks: the game waits for a key.
until_waiting() {
  local give_up=$((SECONDS + give_up_seconds))
  until all_asleep; do
    ((SECONDS < give_up)) || fail "the game does not wait for a key"
  done
}

cp "$examples/mid-game.txt" "$work/partida.txt"
# The shell in the window notes the terminal's modes before and after the
# game, and its exit status.
tmux -f /dev/null new-session -d -s game -x 80 -y 30 -c "$work" \
  "stty -g >before; '$game'; echo \$? >status; stty -g >after; tmux wait-for -S ended"
# The window stays when the shell has ended, and with it the server that
# holds the signal.
tmux set-option -t game remain-on-exit on
coproc events { exec env -u TMUX tmux -L "$socket" -C attach -t game 2>/dev/null; }
shell_pid=$(tmux display-message -p -t game '#{pane_pid}')
tmux_pid=$(tmux display-message -p '#{pid}')

wait_for "Quieres cargar una partida [S/N]?" -F
game_pid=$(pgrep -P "$shell_pid" | head -n1) || fail "no game process"
players=("$game_pid" "$tmux_pid")
tmux send-keys -t game s Enter
wait_for "partida" -F
tmux send-keys -t game partida.txt Enter
wait_for "^ *0 *Total: *8292$" -E
until_waiting
# Left joins the two 2s of the top row and the two 4s of the bottom one.
tmux send-keys -t game Left
wait_for "^ *12 *Total: *8304$" -E
until_waiting
tmux send-keys -t game Escape
wait_for "Seguro que quieres salir [S/N]?" -F
tmux send-keys -t game s Enter
wait_for "Pulsa Intro para salir..." -F
until_waiting
tmux send-keys -t game Enter
timeout "$give_up_seconds" env -u TMUX tmux -L "$socket" wait-for ended || fail "the game did not end"
[[ $(<"$work/status") == 0 ]] || fail "exit status $(<"$work/status")"
cmp -s "$work/before" "$work/after" ||
  fail "terminal modes changed: $(<"$work/before") -> $(<"$work/after")"
echo "terminal game ok"
