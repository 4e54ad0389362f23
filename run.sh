#!/usr/bin/env bash
# Sets everything up, builds, and shows what Jekt sees on a demo card image.
set -euo pipefail
cd "$(dirname "$0")"
./install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDASHVIEW_TESTS=OFF >/dev/null
cmake --build build
jekt=build/tools/jekt/jekt
card=build/demo-card.img
if [ ! -f "$card" ]; then
  "$jekt" mkcard "$card" --size 1G --proportion 1
  # A few recordings of three channels each, as the dashcam names them.
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  for slot in 101500 101600 101700; do
    for ch in 1 2 3; do
      head -c $((300000 + ch * 70000)) /dev/urandom > "$tmp/clip"
      "$jekt" put "$card" "$tmp/clip" "/DRIVING/20261215_${slot}_NF_C${ch}.mp4"
    done
  done
  head -c 180000 /dev/urandom > "$tmp/clip"
  "$jekt" put "$card" "$tmp/clip" "/EVENT/20261215_101642_EV_C1.mp4"
fi
"$jekt" info "$card"
echo
"$jekt" ls "$card"
