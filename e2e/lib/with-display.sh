#!/usr/bin/env bash
# Usage: with-display.sh SCRIPT.mjs [ARGS...]
# Installs the WebDriver client (npm ci in e2e/, once per lock file), builds the
# executable if it is missing ($KESTROVA_EXE, default build/src/host/kestrova), and runs
# the Node script under a virtual display.
set -euo pipefail
e2e=$(cd "$(dirname "$0")/.." && pwd)
root=$(cd "$e2e/.." && pwd)

stamp="$e2e/node_modules/.kestrova-lock"
if [ ! -f "$stamp" ] || ! cmp -s "$e2e/package-lock.json" "$stamp"; then
  (cd "$e2e" && npm ci --no-audit --no-fund --silent)
  cp "$e2e/package-lock.json" "$stamp"
fi

export KESTROVA_EXE="${KESTROVA_EXE:-$root/build/src/host/kestrova}"
if [ ! -x "$KESTROVA_EXE" ]; then
  cmake -S "$root" -B "$root/build" >/dev/null
  cmake --build "$root/build" -j "$(nproc)" --target kestrova
fi

# -a: a free display number; 24-bit colour so screenshots look like the real thing; room
# for a 1600 × 1000 window with its frame. -noreset: by default the server resets when its
# last client leaves, and a start that connects during that reset cannot open the display.
exec xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp -noreset" node "$@"
