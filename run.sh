#!/usr/bin/env bash
# Sets everything up, builds, and plays the first recording of the demo card
# image (three channels in step) with dashview-play; without a display it
# shows what Jekt sees on the card instead.
set -euo pipefail
cd "$(dirname "$0")"
./install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDASHVIEW_TESTS=OFF >/dev/null
cmake --build build
card=build/demo/card.img
build/tools/jekt/jekt ls "$card" DRIVING
if [ -z "${DISPLAY:-}" ]; then
  echo "No display (DISPLAY is not set): nothing to play the recordings in."
  exit 0
fi
slot="$card/Brix/DRIVING/20240517_083000_NF"
echo "Playing $slot (space pause, arrows seek, S step, F flip, M mirror, C capture, +/- speed, Q quit)"
exec build/tools/play/dashview-play "${slot}_C1.mp4" "${slot}_C2.mp4" "${slot}_C3.mp4" "$@"
