#!/usr/bin/env bash
# Two writers and a reader on one card image; writers killed (SIGKILL) at
# chosen bytes, at chosen device writes inside the library, and at random
# moments. After each round: the lock is free, every file a writer reported
# written reads back byte for byte, and `jekt fsck` finds nothing but the
# files of killed writers never closed.
#   tools/campaigns/kills.sh               short: 6 rounds (CI runs these in the test suite)
#   tools/campaigns/kills.sh --long        ROUNDS (default 800) rounds: over 1,000 kills
# SEED chooses another campaign. Built without sanitizers in build-campaign/.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=6
case "${1:-}" in
  "") ;;
  --long) rounds=${ROUNDS:-800} ;;
  *) echo "usage: $0 [--long]" >&2; exit 2 ;;
esac
source tools/campaigns/common.sh
campaign_build jekt_cli_tests
start=$(date +%s)
status=0
JEKT_KILL_ROUNDS=$rounds JEKT_KILL_SEED=${SEED:-20261215} campaign_run kills \
  build-campaign/tests/tools/jekt_cli_tests --gtest_filter='KillCampaign.*' || status=1
kills=$(campaign_total kills kills)
echo "kill campaign: $kills kills in $rounds rounds, $(($(date +%s) - start)) s:" \
  "$([ "$status" = 0 ] && echo 'no lock left held, no committed file lost or changed, fsck clean' || echo FAILED)"
exit "$status"
