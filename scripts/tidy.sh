#!/usr/bin/env bash
# clang-tidy over the program's own sources (src/, tools/) with the checked-in
# .clang-tidy; any finding fails. Uses the compile commands of a configured build tree
# (default build/, as scripts/test.sh makes it). Arguments: path filters (regular
# expressions) instead of the default set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${KESTROVA_TIDY_BUILD:-build}
if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S . -B "$build" >/dev/null
fi
filters=("$@")
if ((${#filters[@]} == 0)); then filters=("$root/(tools/|src/)"); fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${filters[@]}" >"$log" 2>&1 || status=$?
findings=$(grep -cE '(warning|error): ' "$log" || true)
if ((status != 0 || findings != 0)); then
  grep -E '(warning|error): ' -A3 "$log" | sed -e 's/\x1b\[[0-9;]*m//g'
  echo "clang-tidy: $findings findings"
  exit 1
fi
echo "clang-tidy: no findings"
