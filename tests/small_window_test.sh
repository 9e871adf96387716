#!/usr/bin/env bash
# The real game in tmux windows smaller than its screen: the top rows and
# the key hint show, nothing scrolls into the history and no line wraps;
# grown again, the window shows the whole screen. A window narrower than the
# quit question scrolls by the question's lines. Then, in the window the
# manual page names as the least for everything, a quit leaves every line
# whole and the history empty.
#   small_window_test.sh GAME MANUAL_PAGE
set -euo pipefail
game=$(realpath "$1")
page=$2
socket=fichas-window-$$
work=$(mktemp -d)
cleanup() {
  [[ -z ${events_PID:-} ]] || kill "$events_PID" 2>/dev/null || true
  env -u TMUX tmux -L "$socket" kill-server 2>/dev/null || true
  [[ -z ${tmux_pid:-} ]] || kill "$tmux_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

tmux() { env -u TMUX tmux -L "$socket" "$@"; }
screen() { tmux capture-pane -p -t game; }
row() { screen | sed -n "${1}p"; }
history_size() { tmux display-message -p -t game '#{history_size}'; }
fail() {
  echo "FAIL: $*" >&2
  echo "--- the screen:" >&2
  screen >&2 || true
  exit 1
}

# How long any wait may take before the test gives up: far beyond what the
# game needs, even under the sanitizers.
give_up_seconds=20
source "$(dirname "${BASH_SOURCE[0]}")/tmux_waits.sh"

# until_shown COMMAND...: until the command, a look at the screen, succeeds;
# looks again at each change of the screen.
until_shown() {
  until "$@"; do
    next_event || return 1
  done
}

# until_settled AFTER_BYTES: until the game has written more than
# AFTER_BYTES, and the game and tmux sleep, neither having run between two
# looks: the game waits for a key and tmux has drawn all it was sent.
until_settled() {
  local give_up=$((SECONDS + give_up_seconds))
  until (($(written) > $1)) && all_asleep; do
    ((SECONDS < give_up)) || return 1
  done
}

game_pid() { tmux display-message -p -t game '#{pane_pid}'; }
# Bytes the game has written, from /proc.
written() { awk '/^wchar:/ { print $2 }' "/proc/$pid/io"; }
shows() { screen | grep -qF -- "$1"; }
row_is() { [[ $(row "$1") == "$2" ]]; }

# press KEY...: types the keys and waits until the game has drawn anew,
# tmux has shown it and the game waits again.
press() {
  local before
  before=$(written)
  tmux send-keys -t game "$@"
  until_settled "$before" || fail "no drawing after $*"
}

# resize COLUMNS ROWS: the window's new size, and the game's repaint.
resize() {
  local before
  before=$(written)
  tmux resize-window -t game -x "$1" -y "$2"
  until_settled "$before" || fail "no repaint at $1 x $2"
}

expect_row() {
  row_is "$1" "$2" || fail "row $1 is '$(row "$1")', not '$2'"
}

expect_no_growth() {
  local size
  size=$(history_size)
  [[ $size == "$1" ]] || fail "the history grew from $1 to $size lines: $2"
}

tmux -f /dev/null new-session -d -s game -x 40 -y 10 "exec '$game'"
tmux set-option -g window-size manual
tmux set-option -g history-limit 10000
# The client alone, holding none of this script's outputs.
coproc events { exec env -u TMUX tmux -L "$socket" -C attach -t game 2>/dev/null; }
pid=$(game_pid)
tmux_pid=$(tmux display-message -p '#{pid}')
players=("$pid" "$tmux_pid")
until_shown shows "Quieres cargar una partida [S/N]?" || fail "no start question"
tmux send-keys -t game n Enter
until_shown shows "Usa las teclas de flecha o Esc..." || fail "no board"
until_settled 0 || fail "the game does not wait for a key"

echo "== 40 x 10"
start=$(history_size)
for key in Left Up Right Down Left Up Right Down Left Up; do
  press "$key"
done
expect_no_growth "$start" "ten keys at 40 x 10"
expect_row 1 ""
screen | sed -n 2p | grep -qE '^ +[0-9]+ +Total: +[0-9]+$' || fail "no header on row 2"
expect_row 3 "┌──────┬──────┬──────┬──────┐"
expect_row 7 "├──────┼──────┼──────┼──────┤"
expect_row 9 "Usa las teclas de flecha o Esc..."
expect_row 10 ""

echo "== 20 x 5"
resize 20 5
start=$(history_size)
for key in Left Up Right Down Left Up Right Down Left Up; do
  press "$key"
done
expect_no_growth "$start" "ten keys at 20 x 5"
expect_row 1 ""
screen | sed -n 2p | grep -qE '^ +[0-9]+ +Total$' || fail "no header cut at 20 columns on row 2"
expect_row 3 "┌──────┬──────┬─────"
expect_row 4 "Usa las teclas de fl"
expect_row 5 ""

echo "== grown to 80 x 30"
resize 80 30
expect_row 3 "┌──────┬──────┬──────┬──────┐"
expect_row 19 "└──────┴──────┴──────┴──────┘"
expect_row 21 "Usa las teclas de flecha o Esc..."

# As README and manual page say: in a window narrower than the quit
# question, the question wraps onto two lines and pushes the screen's top
# line into the history. A no goes back to the board.
echo "== 30 x 8, a quit question"
resize 30 8
start=$(history_size)
press Escape
expect_row 6 "Usa las teclas de flecha o Esc"
expect_row 7 "Seguro que quieres salir [S/N]"
expect_row 8 "?"
[[ $(history_size) == $((start + 1)) ]] || fail "the history grew from $start to $(history_size) lines"
press n Enter

# The manual page's least window: "at least C columns and L lines".
read -r columns lines < <(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | tr -s ' \n' '  ' |
  sed -nE 's/.*at least ([0-9]+) columns and ([0-9]+) lines.*/\1 \2/p') || true
[[ -n $columns && -n $lines ]] || fail "the manual page names no least window"
echo "== the manual page's $columns x $lines, and a quit"
resize "$columns" "$lines"
start=$(history_size)
tmux send-keys -t game Escape
until_shown shows "Seguro que quieres salir [S/N]?" || fail "no quit question"
tmux send-keys -t game s Enter
until_shown shows "Pulsa Intro para salir..." || fail "no closing"
until_settled 0 || fail "the game does not wait for Enter"
expect_no_growth "$start" "a quit at $columns x $lines"
expect_row 21 "Usa las teclas de flecha o Esc..."
expect_row 22 "Seguro que quieres salir [S/N]? s"
expect_row 23 "Has abandonado la partida... Hasta otra!"
expect_row 24 "Pulsa Intro para salir..."
echo "small windows ok"
