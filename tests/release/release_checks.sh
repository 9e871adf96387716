# What the checks of the release set share, sourced by them.

shopt -s extglob
# A working directory of the check's own, removed however the check ends.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# only_artifact DIST GLOB: prints the one file of DIST that GLOB names, or
# fails.
only_artifact() {
  local found
  mapfile -t found < <(compgen -G "$1/$2" || true)
  ((${#found[@]} == 1)) && [[ -f ${found[0]} ]] || fail "not one artifact $2 in $1: ${found[*]}"
  echo "${found[0]}"
}

# expect_listing LISTING TOP SOURCE_DIR FILE...: the members an archive
# lists, in any order, are the directory TOP with the FILEs and the
# examples of SOURCE_DIR below it; with TOP empty, the FILEs and the
# examples at the archive's top.
expect_listing() {
  local listing=$1 top=$2 source_dir=$3 expected
  shift 3
  expected=$({
    [[ -z $top ]] || echo "$top/"
    echo "${top:+$top/}examples/"
    printf "${top:+$top/}%s\n" "$@"
    (cd "$source_dir" && printf "${top:+$top/}%s\n" examples/*.txt)
  } | sort)
  listing=$(sort <<<"$listing")
  [[ $listing == "$expected" ]] || fail "the archive holds:"$'\n'"$listing"$'\n'"not:"$'\n'"$expected"
}

# expect_manual_text TEXT PAGE: TEXT is the manual page PAGE as plain text:
# its sections and its last line of play, no overstrike or terminal code.
expect_manual_text() {
  local text=$1 page=$2 plain
  [[ -s $text ]] || fail "no manual as text: $text"
  ! grep -q $'[\b\e]' "$text" || fail "${text##*/} holds overstrikes or terminal codes"
  grep -q '^FICHAS(6) ' "$text" || fail "${text##*/} is not the page $page"
  plain=$(tr -d '\r' <"$text")
  for section in $(sed -n 's/^\.SH //p' "$page" | tr ' ' '_'); do
    grep -qxF "${section//_/ }" <<<"$plain" || fail "${text##*/} lacks the section ${section//_/ }"
  done
}
