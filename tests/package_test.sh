#!/usr/bin/env bash
# Checks a Debian package of the game from the .deb itself, leaving the
# machine's package database alone: its contents and metadata, its licence,
# lintian's verdict, and, unpacked into a temporary directory, the game it
# holds (run through qemu where it is of another architecture) and the
# manual page where man looks for it. Given a configured build tree, builds
# the package from it first.
#   package_test.sh BUILD_DIR|PACKAGE.deb LICENSE
set -euo pipefail
licence=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [[ $1 == *.deb ]]; then
  deb=$1
else
  cpack --config "$1/CPackConfig.cmake" -B "$work" >/dev/null 2>&1 || fail "cpack failed"
  debs=("$work"/fichas_*.deb)
  ((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || fail "cpack made no single package: ${debs[*]}"
  deb=${debs[0]}
fi

field() { dpkg-deb -f "$deb" "$1"; }
root=$work/root
dpkg-deb -x "$deb" "$root"
game=$root/usr/games/fichas

# Per architecture: what `file` says of its games, and the emulator that
# runs them on a machine of another.
declare -A kinds=([amd64]="x86-64" [arm64]="ARM aarch64")
declare -A emulators=([amd64]="" [arm64]=qemu-aarch64-static)
architecture=$(field Architecture)
[[ -n ${kinds[$architecture]+set} ]] || fail "architecture: $architecture"
kind=$(file -b "$game")
[[ $kind == "ELF 64-bit LSB "*", ${kinds[$architecture]},"* ]] || fail "not an $architecture game: $kind"
run_game=("$game")
[[ $architecture == "$(dpkg --print-architecture)" ]] || run_game=(${emulators[$architecture]} "$game")
# A static game (the release's) depends on nothing, and tells lintian so.
static=false
[[ $kind == *"statically linked"* ]] && static=true

contents=$(dpkg-deb -c "$deb" | awk '{print $1, $6}')
expected=("-rwxr-xr-x ./usr/games/fichas"
          "-rw-r--r-- ./usr/share/man/man6/fichas.6.gz"
          "-rw-r--r-- ./usr/share/doc/fichas/copyright"
          "-rw-r--r-- ./usr/share/doc/fichas/changelog.gz"
          "-rw-r--r-- ./usr/share/doc/fichas/examples/example.txt"
          "-rw-r--r-- ./usr/share/doc/fichas/examples/one-move-to-win.txt"
          "-rw-r--r-- ./usr/share/doc/fichas/examples/one-move-to-the-end.txt"
          "-rw-r--r-- ./usr/share/doc/fichas/examples/mid-game.txt")
! $static || expected+=("-rw-r--r-- ./usr/share/lintian/overrides/fichas")
for entry in "${expected[@]}"; do
  grep -qxF -- "$entry" <<<"$contents" || fail "missing from the package: $entry"
done

[[ $(field Package) == fichas ]] || fail "package name: $(field Package)"
[[ $(field Section) == games ]] || fail "section: $(field Section)"
[[ $(field Version) =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "version: $(field Version)"
if $static; then
  [[ -z $(field Depends) ]] || fail "a static game depends on: $(field Depends)"
else
  [[ $(field Depends) == *libc6* && $(field Depends) == *libstdc++6* ]] || fail "depends: $(field Depends)"
fi
[[ $(field Description) == *tile-merging* ]] || fail "description: $(field Description)"
# The control archive holds the control file and the checksums, and no
# maintainer script.
control_files=$(dpkg-deb -I "$deb" | sed -nE 's/^ +[0-9]+ bytes, +[0-9]+ lines +\*? *([^ ]+) *$/\1/p' | sort)
[[ $control_files == $'control\nmd5sums' ]] || fail "control archive: $control_files"

lintian --fail-on error "$deb" 2>/dev/null || fail "lintian reports errors: $(lintian "$deb" 2>&1)"

cmp -s "$root/usr/share/doc/fichas/copyright" "$licence" || fail "the package's copyright is not $licence"

# The game in the package runs, and ends at once on closed input.
output=$("${run_game[@]}" </dev/null) || fail "the packaged game exited with $?"
[[ $output == *"Pulsa Intro para salir..."* ]] || fail "the packaged game did not end as expected: $output"

# man finds the page below the package's share/man, and it renders whole.
page=$(MANPATH=$root/usr/share/man man -w 6 fichas 2>&1) || fail "man does not find fichas(6): $page"
[[ $page == "$root/usr/share/man/man6/fichas.6.gz" ]] || fail "man finds fichas(6) at $page"
rendered=$(MANPATH=$root/usr/share/man MANWIDTH=80 LC_ALL=C.UTF-8 man 6 fichas 2>&1) ||
  fail "man cannot show fichas(6): $rendered"
[[ $rendered == *"Pulsa Intro para salir..."* ]] || fail "the packaged page lacks its text: $rendered"
echo "package ok: $(basename "$deb")"
