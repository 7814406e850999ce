#!/usr/bin/env bash
# End-to-end tests of the real window: runs e2e/tests/*.test.mjs under a virtual display
# against build/src/host/kestrova (or $KESTROVA_EXE). Arguments filter cases by name.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/lib/with-display.sh" "$here/run.mjs" "$@"
