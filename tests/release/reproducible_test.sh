#!/usr/bin/env bash
# The release set made twice, each time in a fresh clone of the commit
# checked out, in directories of different names and depths: the two
# SHA256SUMS are the same, byte for byte. The clones share the tree's
# .cache/, so that Zig and what it has built already serve both.
#   reproducible_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/release_checks.sh"

commit=$(git -C "$source_dir" rev-parse HEAD)
clones=("$work/a/fichas" "$work/second/clone/of-fichas")
for clone in "${clones[@]}"; do
  git clone -q --no-checkout "$source_dir" "$clone"
  git -C "$clone" checkout -q --detach "$commit"
  ln -s "$source_dir/.cache" "$clone/.cache"
  echo "== release in $clone"
  (cd "$clone" && scripts/release >"$work/release.log" 2>&1) ||
    { tail -n 40 "$work/release.log" >&2; fail "scripts/release failed in $clone"; }
done

first=${clones[0]}/dist/SHA256SUMS
second=${clones[1]}/dist/SHA256SUMS
cmp -s "$first" "$second" || fail "the two sets differ:"$'\n'"$(diff "$first" "$second")"
cat "$first"
echo "reproducible: $(wc -l <"$first") artifacts the same twice"
