#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and runs every
# test: the backend suite (plain and under ASan/UBSan, with the short crash-consistency
# run), a one-minute run of the message fuzzer, the page's unit tests, and the
# end-to-end tests of the real window under a virtual display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

bash scripts/deps.sh

echo "== C++ formatting"
git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run -Werror

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_WERROR=ON >/dev/null
cmake --build build -j "$jobs"

echo "== layering: no include from a lower layer to a higher one"
bash scripts/check-layers.sh

echo "== clang-tidy (.clang-tidy, no findings allowed)"
bash scripts/tidy.sh

echo "== build with clang"
cmake -S . -B build-clang -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTROVA_WERROR=ON -DKESTROVA_BUILD_BENCH=OFF >/dev/null
cmake --build build-clang -j "$jobs"
ctest --test-dir build-clang --output-on-failure -j "$jobs" -E crash_consistency

echo "== backend tests"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== backend tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_WERROR=ON -DKESTROVA_SANITIZE=ON \
  -DKESTROVA_BUILD_HOST=OFF -DKESTROVA_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== message fuzzer (libFuzzer, ASan + UBSan, one minute)"
bash scripts/fuzz.sh 60

if [ -f ui/package.json ]; then
  echo "== page: format, types and unit tests"
  (cd ui && npm run --silent check && npm run --silent test)
fi

if [ -f e2e/run.sh ]; then
  echo "== end-to-end tests of the real window"
  bash e2e/run.sh
fi
echo "== desktop entry, metainfo and the Debian package"
bash packaging/check.sh

echo "== all tests passed"
