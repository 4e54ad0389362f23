#!/usr/bin/env bash
# Cuts the power at every write of the dashcam's workload, whole and torn, and
# after each cut checks the card with the independent checker and every
# committed recording byte for byte.
#   tools/campaigns/power_cuts.sh          short: the original day at every write and one
#                                          day of other shapes at every 5th (CI runs this)
#   tools/campaigns/power_cuts.sh --long   the original day and DAYS (default 4) days of
#                                          other shapes at every write: over 10,000 cuts
# Built without sanitizers in build-campaign/ for speed; the short mode also
# runs under them in the test suite.
set -euo pipefail
cd "$(dirname "$0")/../.."
days=1 stride=5
case "${1:-}" in
  "") ;;
  --long) days=${DAYS:-4} stride=1 ;;
  *) echo "usage: $0 [--long]" >&2; exit 2 ;;
esac
source tools/campaigns/common.sh
campaign_build cardfs_fault_tests
start=$(date +%s)
status=0
JEKT_POWER_CUT_DAYS=$days JEKT_POWER_CUT_STRIDE=$stride campaign_run power_cuts \
  build-campaign/tests/cardfs/faults/cardfs_fault_tests --gtest_filter='PowerCut*' || status=1
original=$(campaign_total power_cuts cut_points)
days_cuts=$(campaign_total power_cuts cuts)
echo "power-cut campaign: $((original + days_cuts)) cuts ($original on the original day, $days_cuts on $days other day(s))" \
  "in $(($(date +%s) - start)) s: $([ "$status" = 0 ] && echo 'every card consistent, every committed recording intact' || echo FAILED)"
exit "$status"
