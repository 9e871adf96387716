#!/usr/bin/env bash
# The Windows zip, unpacked into an empty directory: the files it holds,
# its texts in Windows' line ends and otherwise the tree's, the manual as
# text, a fichas.exe that needs no DLL beyond Windows' own and carries the
# project's version and the icon, and a game of it under Wine that loads a
# saved game from the zip.
#   windows_zip_test.sh DIST SOURCE_DIR
# Run under scripts/with-wine-prefix.
set -euo pipefail
dist=$(realpath "$1")
source_dir=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/release_checks.sh"

archive=$(only_artifact "$dist" "fichas-*-windows-x86_64.zip")
top=$(basename "$archive" .zip)
# The files at the zip's top: Extract All puts them in a folder named
# after it.
unzip -q "$archive" -d "$work/$top"
expect_listing "$(unzip -Z1 "$archive")" "" "$source_dir" LICENSE.txt README.txt fichas.exe fichas.txt
unpacked=$work/$top

# Each text, as the zip holds it, and the tree's file it comes from, if
# one: README.txt is made for Windows, fichas.txt rendered from the page.
texts=(README.txt "" fichas.txt "" LICENSE.txt LICENSE)
for example in "$source_dir"/examples/*.txt; do
  texts+=("examples/${example##*/}" "examples/${example##*/}")
done
for ((i = 0; i < ${#texts[@]}; i += 2)); do
  text=$unpacked/${texts[i]}
  ! grep -q $'[^\r]$\|^$' "$text" || fail "${texts[i]} has a line without CR LF"
  [[ -z ${texts[i + 1]} ]] || tr -d '\r' <"$text" | cmp -s - "$source_dir/${texts[i + 1]}" ||
    fail "${texts[i]} is not ${texts[i + 1]}"
done
expect_manual_text "$unpacked/fichas.txt" "$source_dir/doc/fichas.6"

exe=$unpacked/fichas.exe
kind=$(file -b "$exe")
[[ $kind == "PE32+ executable (console) x86-64"* ]] || fail "fichas.exe is: $kind"
# No time of the link in its header.
link_time=$(TZ=UTC x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^Time\/Date\s*//p')
[[ $link_time == "Thu Jan  1 00:00:00 1970" ]] || fail "fichas.exe holds a link time: $link_time"
# Windows' own DLLs only: no C++ runtime, libgcc or winpthread beside it.
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
while read -r dll; do
  [[ $dll == @(kernel32|msvcrt|user32|advapi32|api-ms-win-*).dll ]] ||
    fail "fichas.exe needs $dll, which Windows does not have"
done <<<"$dlls"

# What Windows reads of its version resource and icon, through
# GetFileVersionInfoW and the resource calls, in a program of our own under
# Wine: the version is the project's.
version=${top#fichas-}
version=${version%%-*}
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -static -o "$work/version_info.exe" \
  "$(dirname "${BASH_SOURCE[0]}")/version_info.cpp" -lversion || fail "version_info.exe does not build"
info=$("$source_dir/scripts/wine-run" "$work/version_info.exe" "$(winepath -w "$exe")" | tr -d '\r') ||
  fail "fichas.exe has no version resource: $info"
expected_info="FixedFileVersion: $version.0
ProductName: fichas
FileDescription: fichas, a tile-merging puzzle
FileVersion: $version
ProductVersion: $version
LegalCopyright: Copyright 2026 The fichas developers. Free to use, copy, change and share, with no warranty: see LICENSE.txt.
OriginalFilename: fichas.exe
IconImages: $(od -An -tu2 -j4 -N2 "$source_dir/src/game_loop/fichas.ico" | tr -d ' ')"
[[ $info == "$expected_info" ]] || fail "fichas.exe's version resource reads:"$'\n'"$info"

# The saved game that any move ends, loaded from the zip's examples, and
# keys after it: the closing of a game with no moves left.
cd "$unpacked"
status=0
printf 's\r\nexamples\\one-move-to-the-end.txt\r\n\033n\r\nx\033[A\r\n' |
  "$source_dir/scripts/wine-run" "$exe" >"$work/game.txt" || status=$?
((status == 0)) || fail "fichas.exe exited with $status"
grep -qa 'Total: *2932'$'\r''$' "$work/game.txt" || fail "the saved game was not loaded: $(cat -A "$work/game.txt")"
# Its last line ended as the Enter that no console echoed would have.
ending=$'Lo siento! No quedan movimientos!\r\nPulsa Intro para salir...\r\n'
cmp -s <(tail -c "${#ending}" "$work/game.txt") <(printf '%s' "$ending") ||
  fail "the game did not end with no moves left: $(tail -c 400 "$work/game.txt" | cat -A)"
echo "$top ok"
