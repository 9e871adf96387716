#!/usr/bin/env bash
# Plays the game in Wine's console inside tmux, with the keys and the
# screen a player has there: saved games won with one move, lost, and with
# busy rows of coloured tiles, in an 80-column window. What tmux holds is
# what a player would see. Each program given plays every game: fichas.exe,
# which draws through the classic console API here (Wine's console accepts
# terminal text but keeps its codes as characters), one that draws with
# terminal text all the same, and one that never tries it. The first also
# loads saved games whose names hold letters beyond ASCII, typed at the
# prompt.
#
#   wine_console_test.sh GAME_EXE...
#
# Wine's console takes a lone Esc as the start of a key sequence and never
# delivers it, so Esc is left to the tests that run without a console.
#
# The game discards keys typed before it reads, and Wine gives no sign of
# when it reads. A key is typed once, when the screen shows what the game
# says before it reads and the game, its console (conhost.exe), the Wine
# server and tmux all sleep, none having run between two looks: then
# nothing is on its way from one to another, and the game waits for the
# player. Every wait ends on what the screen or /proc shows, never on a
# clock; only a wait that lasts a minute gives up.
set -euo pipefail
exe=
export LC_ALL=C.UTF-8
give_up_seconds=60
game=
names=0
source "$(dirname "${BASH_SOURCE[0]}")/tmux_waits.sh"

work=$(mktemp -d)
socket=fichas-wine-$$
tmux_() { tmux -L "$socket" "$@"; }
cleanup() {
  [[ -z ${events_PID:-} ]] || kill "$events_PID" 2>/dev/null || true
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

screen() { tmux_ capture-pane -p -t "$game" "$@"; }
keys() { tmux_ send-keys -t "$game" "$@"; }

fail() {
  echo "FAIL: $*" >&2
  echo "--- the screen:" >&2
  screen >&2 || true
  exit 1
}

# The Wine server of this prefix works in a directory named after the
# prefix's device and inode.
prefix=${WINEPREFIX:-$HOME/.wine}
server_directory=server-$(stat -c %D "$prefix")-$(printf '%x' "$(stat -c %i "$prefix")")

# start NAME SAVED_GAME [FILE]: starts the game in a session and a fresh
# directory of that name, the directory holding SAVED_GAME as FILE
# (partida.txt when not given), with a
# control client of tmux that reports every change of the screen on the
# coprocess's output. Ended games stay, so that the server never runs out
# of sessions and exits while the next is made.
start() {
  game=$1-$(basename "$exe" .exe)
  mkdir "$work/$game"
  printf '%s' "$2" >"$work/$game/${3:-partida.txt}"
  [[ -z ${events_PID:-} ]] || stop_events
  tmux_ -f /dev/null new-session -d -s "$game" -x 80 -y 30 -c "$work/$game" \
    "wine '$exe'; echo \"EXIT=\$?\""
  tmux_ set-option -t "$game" remain-on-exit on
  coproc events { exec tmux -L "$socket" -C attach -t "$game" 2>/dev/null; }
  players=()
}

stop_events() {
  exec {events[1]}>&-
  wait "$events_PID" 2>/dev/null || true
}

wait_for() {
  until screen | grep -qF -- "$1"; do
    next_event || fail "the screen never showed: $1"
  done
}

# The processes between a key and the game, found once the game runs: the
# game and its console by the terminal they hold, the server by its
# directory, and tmux's server.
find_players() {
  local tty proc comm fd
  # The kernel keeps the first 15 characters of a program's name.
  local game_comm
  game_comm=$(basename "$exe" | cut -c1-15)
  tty=$(tmux_ display-message -p -t "$game" '#{pane_tty}')
  players=("$(tmux_ display-message -p '#{pid}')")
  for proc in /proc/[0-9]*; do
    read -r comm 2>/dev/null <"$proc/comm" || continue
    case $comm in
      "$game_comm" | conhost.exe)
        fd=$(readlink "$proc/fd/0" 2>/dev/null) || continue
        [[ $fd == "$tty" ]] && players+=("${proc#/proc/}")
        ;;
      wineserver*)
        [[ $(readlink "$proc/cwd" 2>/dev/null) == */"$server_directory" ]] &&
          players+=("${proc#/proc/}")
        ;;
    esac
  done
  ((${#players[@]} == 4)) || fail "found ${#players[@]} of tmux, the game, its console and the server"
}

# wait_for_input TEXT: until the screen shows TEXT and the game waits to
# read.
wait_for_input() {
  wait_for "$1"
  ((${#players[@]} > 0)) || find_players
  local give_up=$((SECONDS + give_up_seconds))
  until all_asleep; do
    ((SECONDS < give_up)) || fail "the game never waited for input after: $1"
  done
}

expect_line() {
  local number=$1 expected=$2 actual
  actual=$(screen | sed -n "${number}p")
  [[ "$actual" == "$expected" ]] || fail "line $number is '$actual', not '$expected'"
}

# load_saved_game [FILE]: types FILE (partida.txt when not given) at the
# prompt.
load_saved_game() {
  wait_for_input "Quieres cargar una partida [S/N]?"
  keys "  s" Enter
  wait_for_input "Nombre del archivo con la partida:"
  keys -l "${1:-partida.txt}"
  keys Enter
  wait_for_input "Usa las teclas de flecha o Esc..."
}

leave() {
  wait_for_input "Pulsa Intro para salir..."
  keys Enter
  wait_for "EXIT=0"
}

# expect_lines FIRST LINE...: the screen's lines from FIRST on, exactly.
expect_lines() {
  local number=$1
  shift
  for line in "$@"; do
    expect_line "$number" "$line"
    number=$((number + 1))
  done
}

play_every_game() {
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
  keys Left
  wait_for "Enhorabuena! Has ganado!"
  expect_line 2 "  2052         Total:   2152"
  screen | sed -n 5p | grep -q "^│ 2048 │" || fail "no 2048 in the top left cell"
  leave

  echo "== a full saved game lost with one move"
  start loss "4 2 4 2 4  4 2 4 2  2 4 2 4  4 2 4 8  36"
  load_saved_game
  expect_line 2 "     0         Total:     36"
  keys Up
  wait_for "Lo siento! No quedan movimientos!"
  expect_line 2 "     0         Total:     36"
  leave

  echo "== busy rows: every cell in a colour of its own"
  start busy "4  2 4 8 16  32 64 128 256  512 1024 2 4  8 16 32 64  0"
  load_saved_game
  expect_lines 3 "┌──────┬──────┬──────┬──────┐" \
    "│      │      │      │      │" "│    2 │    4 │    8 │   16 │" "│      │      │      │      │" \
    "├──────┼──────┼──────┼──────┤" \
    "│      │      │      │      │" "│   32 │   64 │  128 │  256 │" "│      │      │      │      │" \
    "├──────┼──────┼──────┼──────┤" \
    "│      │      │      │      │" "│  512 │ 1024 │    2 │    4 │" "│      │      │      │      │" \
    "├──────┼──────┼──────┼──────┤" \
    "│      │      │      │      │" "│    8 │   16 │   32 │   64 │" "│      │      │      │      │" \
    "└──────┴──────┴──────┴──────┘" "" "Usa las teclas de flecha o Esc..."
  keys Right
  wait_for "Lo siento! No quedan movimientos!"
  leave

  echo "== a row of tiles beyond the palette, won at once"
  start beyond "4  65536 131072 65536 131072  1 1 1 1  1 1 1 1  1 1 1 1  0"
  load_saved_game
  expect_lines 4 "│      │      │      │      │" "│ 65536 │ 131072 │ 65536 │ 131072 │" \
    "│      │      │      │      │" "├──────┼──────┼──────┼──────┤"
  wait_for "Enhorabuena! Has ganado!"
  leave
}

for exe in "$@"; do
  exe=$(realpath "$exe")
  echo "=== $(basename "$exe")"
  play_every_game
done

# ñ is a byte of the console's OEM code page that means another letter in
# the ANSI one; Omega is in the OEM code page and beyond Latin-1.
exe=$(realpath "$1")
for name in partida_año.txt Ωmega.txt; do
  echo "== a saved game named $name"
  start "name-$((++names))" "4 2 4 2 4  4 2 4 2  2 4 2 4  4 2 4 8  36" "$name"
  load_saved_game "$name"
  # A new game would show a total of 0.
  expect_line 2 "     0         Total:     36"
  keys Up
  wait_for "Lo siento! No quedan movimientos!"
  leave
done

echo "passed"
