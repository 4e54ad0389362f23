#!/usr/bin/env bash
# Sets everything up, builds, and starts Dashview on the demo card image, so
# its recordings are listed at once (double-click one to play it); without a
# display it shows what Jekt sees on the card instead.
set -euo pipefail
cd "$(dirname "$0")"
./install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDASHVIEW_TESTS=OFF >/dev/null
cmake --build build
card=build/demo/card.img
build/tools/jekt/jekt ls "$card"
if [ -z "${DISPLAY:-}" ]; then
  echo "No display (DISPLAY is not set): nothing to play the recordings in."
  exit 0
fi
echo "Starting Dashview on $card"
exec build/dashview "$card" "$@"
