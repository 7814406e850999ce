#!/usr/bin/env bash
# Prints the desktop host's figures (round trips, start to first paint, memory, size)
# for build/src/host/kestrova, or $KESTROVA_EXE, under a virtual display.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# `run.sh shop` prints the page's figures at shop scale instead (bench/host/shop.mjs).
if [ "${1:-}" = shop ]; then
  shift
  exec bash "$here/../../e2e/lib/with-display.sh" "$here/shop.mjs" "$@"
fi
exec bash "$here/../../e2e/lib/with-display.sh" "$here/bench.mjs" "$@"
