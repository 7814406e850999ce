#!/usr/bin/env bash
# Prints the desktop host's figures (round trips, start to first paint, memory, size)
# for build/src/host/kestrova, or $KESTROVA_EXE, under a virtual display.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/../../e2e/lib/with-display.sh" "$here/bench.mjs" "$@"
