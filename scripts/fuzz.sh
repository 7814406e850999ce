#!/usr/bin/env bash
# Builds the message fuzzer with clang (libFuzzer, ASan + UBSan) in build-fuzz/ and
# runs it for SECONDS (default 60) from the seed corpus in fuzz/corpus. New inputs go
# to build-fuzz/corpus, so the committed seeds stay as they are; a crash leaves its
# input in build-fuzz/ and makes this script fail. Extra arguments go to libFuzzer.
#   bash scripts/fuzz.sh            # the short run of the test command
#   bash scripts/fuzz.sh 900 -jobs=2 # a long run
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
shift || true

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKESTROVA_FUZZ=ON -DKESTROVA_BUILD_HOST=OFF -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target kestrova-fuzz-message

mkdir -p build-fuzz/corpus build-fuzz/artifacts
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build-fuzz/fuzz/kestrova-fuzz-message build-fuzz/corpus fuzz/corpus \
  -dict=fuzz/message.dict -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/ "$@"
