#!/usr/bin/env bash
# Builds the Debian package from a configured build tree, checks its
# contents and metadata, runs lintian on it, and runs the game it holds.
# As root, and when no fichas package is installed yet, it also installs the
# package for real, runs the game and its manual page from there, and
# removes it again.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
installed_here=false
cleanup() {
  $installed_here && dpkg --purge fichas >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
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
             "-rw-r--r-- ./usr/share/doc/fichas/examples/one-move-to-the-end.txt"; do
  grep -qxF -- "$entry" <<<"$contents" || fail "missing from the package: $entry"
done

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == fichas ]] || fail "package name: $(field Package)"
[[ $(field Section) == games ]] || fail "section: $(field Section)"
[[ $(field Version) =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "version: $(field Version)"
[[ $(field Depends) == *libc6* && $(field Depends) == *libstdc++6* ]] || fail "depends: $(field Depends)"
[[ $(field Description) == *tile-merging* ]] || fail "description: $(field Description)"

lintian --fail-on error "$deb" 2>/dev/null || fail "lintian reports errors: $(lintian "$deb" 2>&1)"

# The game in the package runs, and ends at once on closed input.
dpkg-deb -x "$deb" "$work/root"
output=$("$work/root/usr/games/fichas" </dev/null) || fail "the packaged game exited with $?"
[[ $output == *"Pulsa Intro para salir..."* ]] || fail "the packaged game did not end as expected: $output"

if ((EUID == 0)) && ! dpkg-query -W fichas >/dev/null 2>&1; then
  installed_here=true
  dpkg -i "$deb" >/dev/null
  output=$(/usr/games/fichas </dev/null) || fail "the installed game exited with $?"
  [[ $output == *"Pulsa Intro para salir..."* ]] || fail "the installed game did not end as expected"
  [[ $(man -w fichas) == /usr/share/man/man6/fichas.6.gz ]] || fail "man does not find fichas(6)"
fi
echo "package ok: $(basename "$deb")"
