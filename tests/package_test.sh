#!/usr/bin/env bash
# Builds the Debian package from a configured build tree and checks it from
# the .deb itself, leaving the machine's package database alone: its
# contents and metadata, lintian's verdict, and, unpacked into a temporary
# directory, the game it holds and the manual page where man looks for it.
#   package_test.sh BUILD_DIR LICENSE
set -euo pipefail
build=$1
licence=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work" >/dev/null 2>&1 || fail "cpack failed"
debs=("$work"/fichas_*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || fail "cpack made no single package: ${debs[*]}"
deb=${debs[0]}

contents=$(dpkg-deb -c "$deb" | awk '{print $1, $6}')
for entry in "-rwxr-xr-x ./usr/games/fichas" \
             "-rw-r--r-- ./usr/share/man/man6/fichas.6.gz" \
             "-rw-r--r-- ./usr/share/doc/fichas/copyright" \
             "-rw-r--r-- ./usr/share/doc/fichas/changelog.gz" \
             "-rw-r--r-- ./usr/share/doc/fichas/examples/example.txt" \
             "-rw-r--r-- ./usr/share/doc/fichas/examples/one-move-to-win.txt" \
             "-rw-r--r-- ./usr/share/doc/fichas/examples/one-move-to-the-end.txt" \
             "-rw-r--r-- ./usr/share/doc/fichas/examples/mid-game.txt"; do
  grep -qxF -- "$entry" <<<"$contents" || fail "missing from the package: $entry"
done

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == fichas ]] || fail "package name: $(field Package)"
[[ $(field Section) == games ]] || fail "section: $(field Section)"
[[ $(field Version) =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "version: $(field Version)"
[[ $(field Depends) == *libc6* && $(field Depends) == *libstdc++6* ]] || fail "depends: $(field Depends)"
[[ $(field Description) == *tile-merging* ]] || fail "description: $(field Description)"
# The control archive holds the control file and the checksums, and no
# maintainer script.
control_files=$(dpkg-deb -I "$deb" | sed -nE 's/^ +[0-9]+ bytes, +[0-9]+ lines +\*? *([^ ]+) *$/\1/p' | sort)
[[ $control_files == $'control\nmd5sums' ]] || fail "control archive: $control_files"

lintian --fail-on error "$deb" 2>/dev/null || fail "lintian reports errors: $(lintian "$deb" 2>&1)"

root=$work/root
dpkg-deb -x "$deb" "$root"

cmp -s "$root/usr/share/doc/fichas/copyright" "$licence" || fail "the package's copyright is not $licence"

# The game in the package runs, and ends at once on closed input.
output=$("$root/usr/games/fichas" </dev/null) || fail "the packaged game exited with $?"
[[ $output == *"Pulsa Intro para salir..."* ]] || fail "the packaged game did not end as expected: $output"

# man finds the page below the package's share/man, and it renders whole.
page=$(MANPATH=$root/usr/share/man man -w 6 fichas 2>&1) || fail "man does not find fichas(6): $page"
[[ $page == "$root/usr/share/man/man6/fichas.6.gz" ]] || fail "man finds fichas(6) at $page"
rendered=$(MANPATH=$root/usr/share/man MANWIDTH=80 LC_ALL=C.UTF-8 man 6 fichas 2>&1) ||
  fail "man cannot show fichas(6): $rendered"
[[ $rendered == *"Pulsa Intro para salir..."* ]] || fail "the packaged page lacks its text: $rendered"
echo "package ok: $(basename "$deb")"
