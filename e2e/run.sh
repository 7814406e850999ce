#!/usr/bin/env bash
# End-to-end tests of the real window: installs the WebDriver client (npm ci, once per
# lock file), builds the executable if it is missing, and runs e2e/tests/*.test.mjs
# under a virtual display. Arguments are passed on to run.mjs (case-name filters).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

stamp="$here/node_modules/.kestrova-lock"
if [ ! -f "$stamp" ] || ! cmp -s "$here/package-lock.json" "$stamp"; then
  (cd "$here" && npm ci --no-audit --no-fund --silent)
  cp "$here/package-lock.json" "$stamp"
fi

export KESTROVA_EXE="${KESTROVA_EXE:-$root/build/src/host/kestrova}"
if [ ! -x "$KESTROVA_EXE" ]; then
  cmake -S "$root" -B "$root/build" >/dev/null
  cmake --build "$root/build" -j "$(nproc)" --target kestrova
fi

# -a: a free display number; 24-bit colour so screenshots look like the real thing.
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" node "$here/run.mjs" "$@"
