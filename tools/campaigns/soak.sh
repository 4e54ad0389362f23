#!/usr/bin/env bash
# Dashview's main window plays the demo card's recordings on and on under its
# own Xvfb, with jumps, recording changes, pauses and speed changes between
# stretches of plain playing, and reports how memory and open files grow once
# warm and the pictures dropped in plain playing after each stretch's first
# second, against their goals.
#   tools/campaigns/soak.sh           short: 2 minutes (the test suite runs 40 s under the sanitizers)
#   tools/campaigns/soak.sh --long    SECONDS (default 3600)
# Built without sanitizers in build-campaign/, so that memory is the program's own.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=120
case "${1:-}" in
  "") ;;
  --long) seconds=${SECONDS_LONG:-3600} ;;
  *) echo "usage: $0 [--long]" >&2; exit 2 ;;
esac
source tools/campaigns/common.sh
campaign_build app_soak_tests
status=0
DASHVIEW_SOAK_SECONDS=$seconds campaign_run soak build-campaign/tests/app/soak/app_soak_tests || status=1
figure() { campaign_total soak "$1"; }
verdict() { if awk "BEGIN { exit !($1) }"; then echo MET; else echo "NOT MET"; fi; }
growth=$(awk -v a="$(figure rss_warm_mib)" -v b="$(figure rss_end_mib)" -v h="$(figure warm_hours)" \
  'BEGIN { printf "%.1f", h > 0 ? (b - a) / h : 0 }')
echo "soak: memory growth once warm ${growth} MiB/h (goal < 5): $(verdict "$growth < 5")"
echo "soak: open files $(figure files_warm) once warm, $(figure files_end) at the end (goal: no more):" \
  "$(verdict "$(figure files_end) <= $(figure files_warm)")"
echo "soak: pictures dropped in plain playing $(figure dropped) (goal 0): $(verdict "$(figure dropped) == 0")"
exit "$status"
