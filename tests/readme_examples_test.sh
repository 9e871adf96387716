#!/usr/bin/env bash
# The README's examples do what it says: each scripted game, run as shown
# from the top of a source tree, ends with the text its comment names; and
# the saved game shown loads with its board and total.
#   readme_examples_test.sh GAME SOURCE_DIR
set -euo pipefail
game=$(realpath "$1")
source_dir=$(realpath "$2")
readme=$source_dir/README.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A source tree as the examples expect it: the game at build/fichas.
mkdir "$work/build"
ln -s "$game" "$work/build/fichas"
cp -r "$source_dir/examples" "$work/examples"
cd "$work"

# Each command line of the README that feeds build/fichas, with the text in
# double quotes on the comment line above it.
ran=0
expected=
while IFS= read -r line; do
  if [[ $line =~ ^#.*\"(.+)\"$ ]]; then
    expected=${BASH_REMATCH[1]}
  elif [[ $line == *"| build/fichas > "* ]]; then
    [[ -n $expected ]] || fail "no text named for: $line"
    output=${line##*> }
    status=0
    bash -c "$line" </dev/null || status=$?
    ((status == 0)) || fail "exit status $status: $line"
    text=$(<"$output")
    [[ $text == *"$expected"$'\n'"Pulsa Intro para salir..." ]] || fail "does not end with \"$expected\": $line"
    [[ $text != *$'\e'* ]] || fail "terminal codes in $output"
    [[ $(grep -c $'\f' "$output") -ge 1 ]] || fail "no page for a board in $output"
    ran=$((ran + 1))
    expected=
  fi
done <"$readme"
((ran >= 2)) || fail "found $ran scripted games in the README, not 2"

# The saved game under "## Saved games".
sed -n '/^## Saved games/,/^## /p' "$readme" | sed -n '/^```text$/,/^```$/p' | sed '1d;$d' >shown.txt
[[ -s shown.txt ]] || fail "no saved game shown"
printf 's\nshown.txt\n' | build/fichas >loaded.txt
for text in "     0         Total:    164" "│    2 │      │      │    4 │" "│   16 │      │    2 │      │" \
            "│      │      │      │   32 │"; do
  grep -qF -- "$text" loaded.txt || fail "the shown saved game does not load with: $text"
done
echo "README examples ok ($ran scripted games and the saved game)"
