#!/usr/bin/env bash
# The manual page renders without a single warning from groff or man, and
# says what a player needs.
#   manpage_test.sh PAGE
set -euo pipefail
page=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1) || fail "groff failed"
[[ -z $warnings ]] || fail "groff warns: $warnings"
warnings_file=$(mktemp)
trap 'rm -f "$warnings_file"' EXIT
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$warnings_file")
warnings=$(<"$warnings_file")
[[ -z $warnings ]] || fail "man warns: $warnings"

# Line filling may break or widen the space between words.
squeezed=$(tr -s ' \n' '  ' <<<"$rendered")
for text in NAME SYNOPSIS DESCRIPTION KEYS QUESTIONS "END OF THE GAME" "SAVED GAMES" "EXIT STATUS" \
            "Quieres cargar una partida [S/N]? " "Seguro que quieres salir [S/N]? " \
            "Nombre del archivo con la partida: " "Enhorabuena! Has ganado!" \
            "Lo siento! No quedan movimientos!" "Has abandonado la partida... Hasta otra!" \
            "Pulsa Intro para salir..." "16 1 2 1" "164" "Nothing is ever written to disk" \
            "it ends at the first blank" "starts a new game instead, without a message"; do
  [[ $squeezed == *"$text"* ]] || fail "the page lacks: $text"
done
echo "manual page ok"
