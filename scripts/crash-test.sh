#!/usr/bin/env bash
# The crash-consistency test at length: KILLS (default 1000) SIGKILLs of a driver
# recording movements or wiping, each followed by the checks described in
# tests/crash/crash_test.cpp. Builds build/ first. Further arguments (--seed S,
# --dir DIR) go to the checker.
#   bash scripts/crash-test.sh 1000
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
kills=${1:-1000}
shift || true
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target kestrova-crash-test kestrova-crash-driver
build/tests/kestrova-crash-test --kills "$kills" "$@"
