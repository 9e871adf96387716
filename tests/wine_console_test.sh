#!/usr/bin/env bash
# Plays fichas.exe in Wine's console inside tmux, with the keys and the
# screen a player has there: a saved game won with one move, and one lost.
# Wine turns console attributes into colours and code page 437 bytes into
# box characters on the way to the terminal, so what tmux holds is what a
# player would see.
#
#   wine_console_test.sh FICHAS_EXE
#
# Wine's console takes a lone Esc as the start of a key sequence and never
# delivers it, so Esc is left to the tests that run without a console.
set -euo pipefail
exe=$(realpath "$1")
export LC_ALL=C.UTF-8

work=$(mktemp -d)
socket=fichas-wine-$$
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

screen() { tmux -L "$socket" capture-pane -p -t game "$@"; }
keys() { tmux -L "$socket" send-keys -t game "$@"; }

fail() {
  echo "FAIL: $*" >&2
  echo "--- the screen:" >&2
  screen >&2
  exit 1
}

# shows_within TENTHS TEXT: whether the screen shows TEXT within TENTHS
# tenths of a second (tmux drops the blanks that end a line, so TEXT must
# not end in one). A short pause after it lets the game get from its output
# to its read, whose sync would discard keys typed in between.
shows_within() {
  local tries
  for ((tries = 0; tries < $1; tries++)); do
    if screen | grep -qF -- "$2"; then
      sleep 0.3
      return 0
    fi
    sleep 0.1
  done
  return 1
}

wait_for() { shows_within 600 "$1" || fail "the screen never showed: $1"; }

# press TEXT KEY...: types the keys until the screen shows TEXT. Wine gives
# no sign of when the game is reading, and a game slowed down by a busy
# machine discards keys typed before its read; a key that went unanswered
# for three seconds is typed again.
press() {
  local text=$1 attempt
  shift
  for ((attempt = 0; attempt < 5; attempt++)); do
    keys "$@"
    shows_within 30 "$text" && return 0
  done
  fail "the screen never showed: $text"
}

expect_line() {
  local number=$1 expected=$2 actual
  actual=$(screen | sed -n "${number}p")
  [[ "$actual" == "$expected" ]] || fail "line $number is '$actual', not '$expected'"
}

# start NAME SAVED_GAME: starts the game in a fresh directory that holds
# SAVED_GAME as partida.txt.
start() {
  mkdir "$work/$1"
  printf '%s' "$2" >"$work/$1/partida.txt"
  tmux -L "$socket" kill-session -t game 2>/dev/null || true
  tmux -L "$socket" new-session -d -s game -x 80 -y 30 -c "$work/$1" \
    "wine '$exe'; echo \"EXIT=\$?\"; sleep 600"
}

load_saved_game() {
  wait_for "Quieres cargar una partida [S/N]?"
  press "Nombre del archivo con la partida:" "  s" Enter
  press "Usa las teclas de flecha o Esc..." "partida.txt" Enter
}

leave() {
  wait_for "Pulsa Intro para salir..."
  press "EXIT=0" Enter
}

echo "== a saved game won with one move"
start win "4
1024 1024 1 1
2 2 1 1
1 1 1 1
1 1 1 1
100
"
load_saved_game
expect_line 2 "     0         Total:    100"
expect_line 3 "┌──────┬──────┬──────┬──────┐"
expect_line 5 "│ 1024 │ 1024 │      │      │"
expect_line 19 "└──────┴──────┴──────┴──────┘"
# 1024 on bright green (0xAF), 2 on dark blue (0x1F), the bars in the normal
# colours between them.
screen -e | sed -n 5p | grep -qF $'\e[102m 1024 \e[40m│' || fail "1024 is not on bright green"
screen -e | sed -n 9p | grep -qF $'\e[44m    2 \e[40m│' || fail "2 is not on dark blue"
press "Enhorabuena! Has ganado!" Left
expect_line 2 "  2052         Total:   2152"
screen | sed -n 5p | grep -q "^│ 2048 │" || fail "no 2048 in the top left cell"
leave

echo "== a full saved game lost with one move"
start loss "4 2 4 2 4  4 2 4 2  2 4 2 4  4 2 4 8  36"
load_saved_game
expect_line 2 "     0         Total:     36"
press "Lo siento! No quedan movimientos!" Up
expect_line 2 "     0         Total:     36"
leave

echo "passed"
