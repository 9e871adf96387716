#!/usr/bin/env bash
# Plain CMake on a machine without GoogleTest: configuring with no options
# builds the game alone, and `cmake --install` puts the game and its manual
# page where the PATH and man find them. Asking for the tests there fails
# at configure time with a message that says what is missing.
#   plain_cmake_install_test.sh CMAKE SOURCE_DIR
set -euo pipefail
cmake=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# GoogleTest hidden: neither found as a package nor as sources.
no_googletest=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON "-DFICHAS_GOOGLETEST_SOURCE_DIR=$work/none")
build=$work/build
"$cmake" -S "$source_dir" -B "$build" "${no_googletest[@]}" >"$work/log" 2>&1 ||
  fail "plain configure failed: $(<"$work/log")"
"$cmake" --build "$build" -j2 >"$work/log" 2>&1 || fail "plain build failed: $(<"$work/log")"
[[ -x $build/fichas ]] || fail "no game at $build/fichas"
[[ ! -e $build/tests ]] || fail "a plain build configured the tests"

# Debian's games policy where it holds; bin/ elsewhere.
if [[ -e /etc/debian_version ]]; then games=games; else games=bin; fi

# PREFIX | cmake options | where the game lands below the prefix
cases=(
  "/usr/local||$games"
  "/usr||$games"
  "/opt/fichas|-DFICHAS_INSTALL_GAMESDIR=bin|bin"
)
for case in "${cases[@]}"; do
  IFS='|' read -r prefix options gamesdir <<<"$case"
  # shellcheck disable=SC2086  # options is one word or none
  "$cmake" -S "$source_dir" -B "$build" "${no_googletest[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
    $options >"$work/log" 2>&1 || fail "configure for $case failed: $(<"$work/log")"
  stage=$work/stage
  rm -rf "$stage"
  DESTDIR=$stage "$cmake" --install "$build" >"$work/log" 2>&1 ||
    fail "install for $case failed: $(<"$work/log")"
  game=$stage$prefix/$gamesdir/fichas
  [[ -x $game ]] || fail "$case: no game at $game; installed: $(cd "$stage" && find . -type f)"
  page=$stage$prefix/share/man/man6/fichas.6.gz
  [[ -f $page ]] || fail "$case: no manual page at $page"
  output=$("$game" </dev/null) || fail "$case: the installed game exited with $?"
  [[ $output == *"Pulsa Intro para salir..."* ]] || fail "$case: the installed game said: $output"
  # man finds the page below the prefix's share/man.
  found=$(MANPATH=$stage$prefix/share/man man -w 6 fichas 2>&1) || fail "$case: man: $found"
  [[ $found == "$page" ]] || fail "$case: man finds fichas(6) at $found"
done

# The tests asked for without GoogleTest: a message, not CMake's own error.
status=0
"$cmake" -S "$source_dir" -B "$work/with-tests" "${no_googletest[@]}" -DFICHAS_TESTS=ON \
  >"$work/log" 2>&1 || status=$?
((status != 0)) || fail "the tests configured without GoogleTest"
grep -q "The tests need GoogleTest" "$work/log" || fail "no word of GoogleTest: $(<"$work/log")"
echo "plain CMake build and install ok"
