#!/usr/bin/env bash
# scripts/screenshot plays the given game in tmux and pictures the screen
# it shows, text and colours.
#   screenshot_test.sh GAME
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

FICHAS_BINARY=$1 "$(dirname "$0")/../scripts/screenshot" "$work/screen.svg" >/dev/null
svg=$(<"$work/screen.svg")
for text in "    12         Total:   8304" "┌──────┬──────┬──────┬──────┐" \
            "Usa las teclas de flecha o Esc..." "│  256 │  128 │   64 │   32 │" "│  512 │ 1024 │    2 │    4 │"; do
  [[ $svg == *"$text"* ]] || fail "the picture lacks: $text"
done
# The backgrounds of 1024 (bright green) and 256 (dark grey) among the cells.
for colour in "#55ff55" "#555555"; do
  [[ $svg == *"fill=\"$colour\""* ]] || fail "the picture lacks the colour $colour"
done
echo "screenshot ok"
