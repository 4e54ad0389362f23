#!/usr/bin/env bash
# Sets everything up and runs every test:
#  - the fuzz targets, a short bounded run each (tools/fuzz.sh; longer: tools/fuzz.sh 3600),
#  - the threads test in a ThreadSanitizer build,
#  - every test through CTest in an AddressSanitizer + UndefinedBehaviorSanitizer build.
# Extra arguments go to ctest (for example ./test.sh -R PowerCut).
set -euo pipefail
cd "$(dirname "$0")"
./install-deps.sh

if [ $# -eq 0 ]; then
  tools/fuzz.sh "${FUZZ_SECONDS:-60}"
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDASHVIEW_TSAN=ON >/dev/null
  cmake --build build-tsan --target cardfs_thread_tests
  TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/cardfs/faults/cardfs_thread_tests --gtest_brief=1
fi

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDASHVIEW_SANITIZE=ON >/dev/null
cmake --build build-test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure -j2 "$@"
