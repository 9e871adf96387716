#!/usr/bin/env bash
# Every script answers -h and --help with its usage on standard output and
# status 0, and an argument it does not know with the usage on standard
# error and status 2, before it does anything else.
#   scripts_usage_test.sh SCRIPTS_DIR
set -uo pipefail
scripts_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# run SCRIPT ARGUMENT: sets status; output in $work/out and $work/err.
run() {
  status=0
  timeout 30 "$1" "$2" </dev/null >"$work/out" 2>"$work/err" || status=$?
}

count=0
for script in "$scripts_dir"/*; do
  [[ -f $script && -x $script ]] || continue
  name=$(basename "$script")
  count=$((count + 1))
  for help in -h --help; do
    run "$script" "$help"
    ((status == 0)) || fail "$name $help: status $status: $(<"$work/err")"
    grep -q "^usage: scripts/$name" "$work/out" || fail "$name $help: no usage: $(<"$work/out")"
  done
  run "$script" --no-such-option
  ((status == 2)) || fail "$name --no-such-option: status $status"
  grep -q "^usage: scripts/$name" "$work/err" || fail "$name --no-such-option: no usage on stderr"
  [[ ! -s $work/out ]] || fail "$name --no-such-option wrote to stdout: $(<"$work/out")"
done
((count > 0)) || fail "no scripts in $scripts_dir"
((failures == 0)) || exit 1
echo "usage ok for $count scripts"
