#!/usr/bin/env bash
# What holds for the whole release set: one artifact of each kind, named
# after the project's version, each checked by SHA256SUMS; every archive
# member in name order, owned by nobody of the build machine, with the
# commit's time; gzip streams without name or time; and no path of the
# build tree in anything.
#   archives_test.sh DIST SOURCE_DIR VERSION
set -euo pipefail
dist=$(realpath "$1")
source_dir=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/release_checks.sh"
# The tools list times in local time.
export TZ=UTC

version=$3
epoch=$(git -C "$source_dir" log -1 --format=%ct)
commit_time=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')

expected=$(printf '%s\n' SHA256SUMS "fichas-$version-x86_64-linux.tar.gz" \
  "fichas-$version-aarch64-linux.tar.gz" "fichas_${version}_amd64.deb" "fichas_${version}_arm64.deb" \
  "fichas-$version-windows-x86_64.zip" "fichas-$version-macos.tar.gz" "fichas-$version.tar.gz" | sort)
[[ $(ls "$dist") == "$expected" ]] || fail "dist/ holds:"$'\n'"$(ls "$dist")"$'\n'"not:"$'\n'"$expected"
[[ $(cut -d' ' -f3 "$dist/SHA256SUMS" | sort) == "$(grep -vx SHA256SUMS <<<"$expected")" ]] ||
  fail "SHA256SUMS lists: $(cut -d' ' -f3 "$dist/SHA256SUMS")"
(cd "$dist" && sha256sum --strict --quiet -c SHA256SUMS) || fail "sha256sum -c fails"

# expect_members NAME: the `tar -tv` listing on standard input is in name
# order, every member owned by 0/0 with the commit's time.
expect_members() {
  local listing
  listing=$(cat)
  [[ -n $listing ]] || fail "$1 holds nothing"
  awk '{ print $6 }' <<<"$listing" | LC_ALL=C sort -c || fail "$1 is not in name order"
  ! grep -v "^[-dl]\S* 0/0 .* $commit_time " <<<"$listing" ||
    fail "$1 has members not of 0/0 at $commit_time"
}

# Every gzip stream: no file name (flag bit 3) and no time (bytes 4 to 7).
for archive in "$dist"/*.tar.gz; do
  read -r -a header < <(od -An -tx1 -N8 "$archive")
  ((0x${header[3]} & 0x08)) && fail "${archive##*/} names a file in its gzip header"
  [[ ${header[*]:4:4} == "00 00 00 00" ]] || fail "${archive##*/} has a time in its gzip header"
  tar -tvzf "$archive" --numeric-owner --full-time | sed -E 's/:[0-9]{2} / /' |
    expect_members "${archive##*/}"
done
for deb in "$dist"/*.deb; do
  # The ar container's members, then the files.
  ! ar tv "$deb" | grep -v "^rw-r--r-- 0/0 *[0-9]* $(date -d "@$epoch" '+%b %e %H:%M %Y') " ||
    fail "${deb##*/} has ar members not of 0/0 at the commit's time"
  dpkg-deb --fsys-tarfile "$deb" | tar -tv --numeric-owner --full-time | sed -E 's/:[0-9]{2} / /' |
    expect_members "${deb##*/}"
done
# zip keeps times to two seconds: the minute is compared.
for zip in "$dist"/*.zip; do
  listing=$(unzip -Z -T "$zip" | sed -n 's/^[-d]\S* .* \([0-9]\{8\}\.[0-9]\{4\}\)[0-9]\{2\} \(.*\)$/\1 \2/p')
  [[ -n $listing ]] || fail "${zip##*/} holds nothing"
  cut -d' ' -f2 <<<"$listing" | LC_ALL=C sort -c || fail "${zip##*/} is not in name order"
  ! grep -v "^$(date -u -d "@$epoch" '+%Y%m%d.%H%M') " <<<"$listing" ||
    fail "${zip##*/} has members not of the commit's time"
done

# The tree the set was made from, and where the Zig that built it lies,
# in no byte of any file of any artifact.
contents() {
  case $1 in
    *.tar.gz) tar -xzOf "$1" ;;
    *.deb) dpkg-deb --fsys-tarfile "$1" | tar -xO; dpkg-deb -I "$1" ;;
    *.zip) unzip -p "$1" ;;
  esac
}
for artifact in "$dist"/*.tar.gz "$dist"/*.deb "$dist"/*.zip; do
  for path in "$source_dir" "$(realpath "$source_dir/.cache" 2>/dev/null || true)" "$HOME/"; do
    [[ -n $path ]] || continue
    ! contents "$artifact" | grep -aF -- "$path" >/dev/null || fail "${artifact##*/} holds the path $path"
  done
done
echo "release set ok: $(ls "$dist" | wc -l) files"
