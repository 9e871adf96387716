#!/usr/bin/env bash
# scripts/release's arguments: help on request, on standard output, exit 0;
# an unknown argument is refused with the usage on standard error, exit 2.
#   release_usage_test.sh RELEASE_SCRIPT
set -euo pipefail
release=$1
source "$(dirname "${BASH_SOURCE[0]}")/release_checks.sh"

# Per call: the arguments, the exit status, and the stream with the usage.
cases=(
  "-h|0|out"
  "--help|0|out"
  "--bogus|2|err"
  "--allow-dirty extra|2|err"
  "-x --help|2|err"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r arguments expected_status stream <<<"$entry"
  status=0
  read -r -a words <<<"$arguments"
  "$release" "${words[@]}" >"$work/out" 2>"$work/err" </dev/null || status=$?
  ((status == expected_status)) || fail "'$arguments': exit $status, not $expected_status"
  grep -q '^usage: scripts/release' "$work/$stream" || fail "'$arguments': no usage on std$stream"
done
echo "release usage ok"
