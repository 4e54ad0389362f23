#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 60).
#   tools/fuzz.sh            short run, as CI does
#   tools/fuzz.sh 3600       a longer run
# New inputs go to build-fuzz/corpus/; the seeds in tests/cardfs/fuzz/corpus/
# are only read. A crash leaves its input in build-fuzz/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DDASHVIEW_SANITIZE=ON -DDASHVIEW_FUZZ=ON >/dev/null
cmake --build build-fuzz --target fuzz_card fuzz_entry fuzz_telemetry fuzz_recovery
status=0
# target  binary (in build-fuzz)  seed corpus (in the repository)
targets=(
  "card tests/cardfs/fuzz/fuzz_card tests/cardfs/fuzz/corpus/card"
  "entry tests/cardfs/fuzz/fuzz_entry tests/cardfs/fuzz/corpus/entry"
  "telemetry tests/telemetry/fuzz_telemetry tests/telemetry/corpus"
  "recovery tests/recovery/fuzz_recovery tests/recovery/corpus"
)
for line in "${targets[@]}"; do
  read -r target binary seeds <<<"$line"
  mkdir -p "build-fuzz/corpus/$target"
  log="build-fuzz/fuzz_$target.log"
  if (cd build-fuzz && "./$binary" -max_total_time="$seconds" -timeout=10 \
        -print_final_stats=1 "corpus/$target" "../$seeds") >"$log" 2>&1; then
    echo "fuzz_$target: no crash, no hang, no sanitizer report in ${seconds}s:" \
      "$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') executions"
  else
    echo "fuzz_$target FAILED (input saved in build-fuzz/); last lines of $log:"
    grep -v -E '^#[0-9]+' "$log" | tail -40
    status=1
  fi
done
exit $status
