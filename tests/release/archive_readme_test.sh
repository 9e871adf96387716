#!/usr/bin/env bash
# The README.txt of one archive, followed as a player would: in a folder
# holding only the download and SHA256SUMS, every command it shows (the
# lines indented by four spaces) runs as written, one after the other in
# one shell, so that its cd's take the player where the next command
# expects to be. Its check of the download prints the line it calls the
# proof, and fails once SHA256SUMS does not vouch for the file; its game
# starts in the game's folder and loads every example it names there; its
# manual opens. Every file it names is in the archive or beside it in the
# release, and the repository README's commands for this archive are
# among its own.
#   archive_readme_test.sh DIST SOURCE_DIR KIND [EMULATOR]
# KIND: x86_64-linux, aarch64-linux, macos (its commands run with the
# x86_64 Linux game standing in for the Mac's) or windows-x86_64 (run under
# scripts/with-wine-prefix; its commands for cmd run in Wine's cmd).
set -euo pipefail
dist=$(realpath "$1")
source_dir=$(realpath "$2")
kind=$3
emulator=${4:-}
source "$(dirname "${BASH_SOURCE[0]}")/release_checks.sh"

case $kind in
  windows-*) archive=$(only_artifact "$dist" "fichas-*-$kind.zip"); top=$(basename "$archive" .zip) ;;
  *) archive=$(only_artifact "$dist" "fichas-*-$kind.tar.gz"); top=$(basename "$archive" .tar.gz) ;;
esac
name=${archive##*/}
version=${top#fichas-}
version=${version%%-*}

# The README as the archive holds it, its line ends aside (the zip's are
# checked with its other texts).
readme=$work/README.txt
case $name in
  *.zip) unzip -p "$archive" README.txt ;;
  *) tar -xzOf "$archive" "$top/README.txt" ;;
esac | tr -d '\r' >"$readme"
[[ -s $readme ]] || fail "$name holds no $top/README.txt"
[[ $(head -n1 "$readme") == "fichas $version for "* ]] || fail "the README does not open with the version: $(head -n1 "$readme")"

# Commands are indented by four spaces; what the player reads off the
# screen (file lists, example names, the proof) by two.
mapfile -t commands < <(sed -n 's/^    \(\S.*\)$/\1/p' "$readme")
command_lines=$(printf '%s\n' "${commands[@]}")
mapfile -t examples < <(sed -n 's/^  \(examples[\/\\]\S*\).*$/\1/p' "$readme")
((${#commands[@]} > 0)) || fail "the README shows no command"
((${#examples[@]} > 0)) || fail "the README names no example"

# Every file the README names is in the archive or in the release beside
# it, and it links nothing.
# The zip's files are at its top, the folder being Extract All's.
listing=$(case $name in *.zip) unzip -Z1 "$archive" | sed "s|^|$top/|" ;; *) tar -tzf "$archive" ;; esac)
! grep -n '](' "$readme" || fail "the README links to something"
while read -r named; do
  [[ -n $named ]] || continue
  named=${named#./}
  member=$top/${named//\\//}
  grep -qxF -e "$member" -e "$member/" <<<"$listing" || [[ -e $dist/$named ]] ||
    fail "the README names $named, which $name does not hold"
done < <(grep -oE '[A-Za-z0-9_./\\-]*[A-Za-z0-9_-]\.(txt|md|6|exe|command|svg|zip|gz|deb)\b|\b(scripts|docs?|build|src)/[A-Za-z0-9_.-]+' "$readme" | sort -u)

# The repository README's commands that name this archive or its folder,
# its version filled in, are the archive README's own; it has some. It
# shows them for x86_64 Linux, to be read with aarch64 for 64-bit ARM.
repository_commands() {
  local shown=${kind/aarch64/x86_64}
  sed -n '/^## Installing/,/^## /p' "$source_dir/README.md" | sed -n '/^```/,/^```/p' |
    grep -v '^```' | grep -F "fichas-VERSION-$shown" | sed "s/-$shown/-$kind/g"
}
repository_commands >/dev/null || fail "README.md's Installing section shows no command for $name"
while IFS= read -r line; do
  line=${line//VERSION/$version}
  grep -qxF -- "$line" <<<"$command_lines" ||
    fail "README.md's \"$line\" is not among the archive README's commands"
done < <(repository_commands)

downloads=$work/Downloads
mkdir -p "$downloads" "$work/home"
# Another file of the release downloaded beside it, which SHA256SUMS vouches
# for: a check of every listed file present would pass on it alone.
cp "$archive" "$dist/SHA256SUMS" "$dist/fichas-$version.tar.gz" "$downloads"/

# The total that a saved game holds: its 18th number.
saved_total() { tr -s ' \t\r\n' '\n' <"$1" | grep . | sed -n 18p; }

# check_download COMMAND: prints the proof on its own when SHA256SUMS
# vouches for the file, and neither the proof nor status 0 when it does
# not. Run by a shell of its own, as the player's, without pipefail.
check_download() {
  local command=$1 proof output damage
  proof=$(sed -n 's/^  \(\S*: OK\)$/\1/p' "$readme")
  [[ $proof == "$name: OK" ]] || fail "the README's proof is '$proof', not '$name: OK'"
  output=$(bash -c "$command" 2>&1) || fail "'$command' failed: $output"
  [[ $output == "$proof" ]] || fail "'$command' printed: $output"
  cp SHA256SUMS "$work/SHA256SUMS.published"
  # The file's line removed, its name changed, its sum changed.
  local other=0
  [[ $(grep -F " $name" SHA256SUMS | cut -c1) != 0 ]] || other=1
  for damage in "/ $name\$/d" "s/ $name\$/ $name.old/" "/ $name\$/s/^./$other/"; do
    sed "$damage" "$work/SHA256SUMS.published" >SHA256SUMS
    # The file's line, if it has one, now differs from the published one.
    [[ $(grep -F " $name" SHA256SUMS || true) != "$(grep -F " $name" "$work/SHA256SUMS.published")" ]] ||
      fail "the damage '$damage' changed nothing"
    if output=$(bash -c "$command" 2>&1) || [[ $output == *"$proof"* ]]; then
      fail "'$command' passes a SHA256SUMS damaged by '$damage': $output"
    fi
  done
  cp "$work/SHA256SUMS.published" SHA256SUMS
}

# game COMMAND: the command, in this shell, through the emulator where the
# game is foreign, or under Wine's cmd.
game() {
  case $kind in
    windows-*) "$source_dir/scripts/wine-run" cmd /c "$1" ;;
    *) if [[ -n $emulator ]]; then $emulator "$1"; else eval "$1"; fi ;;
  esac
}

# play COMMAND: started where the README leaves the player, the game loads
# each example the README names and shows its total.
play() {
  local command=$1 example total output
  [[ $PWD == "$downloads/$top" ]] || fail "the README starts '$command' in $PWD, not in its folder"
  for example in "${examples[@]}"; do
    total=$(saved_total "${example//\\//}")
    output=$(printf "s$newline%s$newline" "$example" | game "$command") || fail "'$command' exited with $?"
    grep -qE "Total: +$total"$'\r?$' <<<"$output" || fail "'$command' did not load $example (total $total): $output"
  done
  # Finder starts fichas.command in Terminal in the home folder.
  if [[ $kind == macos ]]; then
    example=${examples[0]}
    total=$(saved_total "$example")
    output=$(cd "$work/home" && printf 's\n%s\n' "$example" | "$downloads/$top/fichas.command") ||
      fail "fichas.command exited with $?"
    grep -qE "Total: +$total\$" <<<"$output" || fail "fichas.command did not load $example: $output"
  fi
}

cd "$downloads"
newline='\n'
# Explorer's Extract All unpacks the zip into a folder named after it,
# beside it; cmd starts in that folder, as the README says, and a console's
# Enter is CR LF.
if [[ $name == *.zip ]]; then
  unzip -q "$name" -d "$top"
  cd "$top"
  newline='\r\n'
fi
for command in "${commands[@]}"; do
  case $kind:$command in
    *:"grep "*SHA256SUMS*) check_download "$command" ;;
    windows-*:'$line = '* | windows-*:'(Get-FileHash '*) ;;  # PowerShell, which Debian lacks
    macos:"xattr "*) ;;  # macOS's own
    macos:"tar -xzf "*)
      eval "$command"
      # No Mac here: the Linux game, built from the same sources, stands in.
      tar -xzf "$(only_artifact "$dist" "fichas-*-x86_64-linux.tar.gz")" -O --wildcards '*/fichas' >"$top/fichas"
      ;;
    *:./fichas | windows-*:fichas.exe) play "$command" ;;
    *:"man "*)
      output=$(LC_ALL=C.UTF-8 MANWIDTH=80 bash -c "$command" 2>&1) || fail "'$command' failed: $output"
      [[ $output == *"Pulsa Intro para salir..."* ]] || fail "'$command' showed: $output"
      ;;
    windows-*:*) "$source_dir/scripts/wine-run" cmd /c "$command" || fail "'$command' failed under Wine's cmd" ;;
    *) eval "$command" || fail "'$command' failed in $PWD" ;;
  esac
done
# Removed as the README says, where it removes anything.
if grep -qxF "rm -r $top" <<<"$command_lines"; then
  [[ ! -e $downloads/$top ]] || fail "the README's commands left $top"
fi
echo "$name README ok: ${#commands[@]} commands, ${#examples[@]} examples"
