/*
 * Counts the pictures shown and dropped per channel, the slowest seek landing and how far the
 * channels' clocks drift apart. Nothing is gathered unless the stats are enabled, and each picture
 * shown then also tries a clock sample across the channel table.
 */
#include "engine_figures.h"

#include "channel_player.h"
#include "clocks.h"
#include "engine_core.h"

#include <algorithm>
#include <cmath>

namespace dashview {
namespace {

// The spread is measured only between channels that are all playing their
// own media, past the start.
void note_clock_spread(EngineCore &core) {
  const double factor = core.speed_factor.load();
  double lo = INFINITY, hi = -INFINITY;
  int playing = 0;
  for (auto &slot : core.channels) {
    ChannelPlayer *q = slot.load();
    if (!q || q->paused.load() || !q->has_video() || q->seek_to_target)
      continue;
    // The clock runs in stretched time: at factor 2, a reading of 10 s is 5000 ms of media.
    double ms = get_video_clock(*q) / factor * 1000;
    // One channel outside its own media voids the whole sample, while a paused or seeking one is
    // merely left out.
    if (std::isnan(ms) || ms < 1000 || ms >= double(q->own_duration.load()))
      return;
    lo = std::min(lo, ms);
    hi = std::max(hi, ms);
    ++playing;
  }
  if (playing < 2)
    return;
  EngineStats &s = core.stats;
  const double spread = hi - lo;
  s.spread_samples += 1;
  s.spread_over_5ms += spread > 5;
  s.spread_over_a_frame += spread > 1000.0 / 30;
  if (spread > s.max_clock_spread_ms.load())
    s.max_clock_spread_ms = spread;
}

} // namespace

void note_shown(ChannelPlayer &p, bool landed) {
  EngineStats &s = p.core.stats;
  if (!s.enabled.load())
    return;
  s.shown[p.channel] += 1;
  if (landed) {
    double ms = (now_seconds() - p.seek_posted_at) * 1000;
    if (ms > s.last_landing_ms.load())
      s.last_landing_ms = ms;
    s.landings += 1;
  }
  note_clock_spread(p.core);
}

void note_dropped(ChannelPlayer &p, double media_s) {
  EngineStats &s = p.core.stats;
  if (!s.enabled.load())
    return;
  s.dropped[p.channel] += 1;
  if (media_s >= 1.0)
    s.dropped_after_first_second[p.channel] += 1;
}

} // namespace dashview
