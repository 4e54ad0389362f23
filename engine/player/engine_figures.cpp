#include "engine_figures.h"

#include "channel_player.h"
#include "clocks.h"
#include "engine_core.h"

#include <algorithm>
#include <cmath>

namespace dashview {
namespace {

// How much later `p`, which has just presented its picture, put this moment
// on screen than `q` did, in media ms: the time the two panes showed
// different moments. Measured from the presents, not from when pictures
// were found due, as a viewer sees them. A channel still on an earlier
// picture is measured when it presents the next, unless it is more than a
// picture behind.
double lag_behind(const ChannelPlayer &p, const ChannelPlayer &q, double factor) {
    const double frame = p.frame_duration_s > 0 ? p.frame_duration_s * factor : 1.0 / 30;
    const double ahead = q.on_screen_pts - p.on_screen_pts;
    if (ahead < -1.5 * frame)
        return (-ahead - frame) / factor * 1000;
    if (ahead < -0.5 * frame)
        return 0;
    return ((p.on_screen_at - p.on_screen_pts) - (q.on_screen_at - q.on_screen_pts)) / factor * 1000;
}

bool playing_own_media(const ChannelPlayer &q, double factor) {
    if (q.paused.load() || !q.has_video() || q.seek_to_target || std::isnan(q.on_screen_pts))
        return false;
    const double ms = q.on_screen_pts / factor * 1000;
    return ms >= 1000 && ms < double(q.own_duration.load());
}

// The spread is measured only between channels that are all playing their
// own media, past the start.
void note_clock_spread(ChannelPlayer &p) {
    EngineCore &core = p.core;
    const double factor = core.speed_factor.load();
    if (!playing_own_media(p, factor))
        return;
    double spread = 0;
    int playing = 0;
    for (auto &slot : core.channels) {
        ChannelPlayer *q = slot.load();
        if (!q || q == &p || !q->has_video())
            continue;
        if (!playing_own_media(*q, factor))
            return;
        spread = std::max(spread, std::abs(lag_behind(p, *q, factor)));
        ++playing;
    }
    if (playing < 1)
        return;
    EngineStats &s = core.stats;
    s.spread_samples += 1;
    s.spread_over_5ms += spread > 5;
    s.spread_over_a_frame += spread > 1000.0 / 30;
    if (spread > s.max_clock_spread_ms.load())
        s.max_clock_spread_ms = spread;
}

} // namespace

void note_shown(ChannelPlayer &p, bool landed, double pts) {
    EngineStats &s = p.core.stats;
    if (!s.enabled.load())
        return;
    const double now = now_seconds();
    // A picture shown again (an exposed pane) keeps the moment it appeared.
    if (pts != p.on_screen_pts) {
        p.on_screen_pts = pts;
        p.on_screen_at = now;
        if (s.logging.load())
            s.note(p.channel, {pts / p.core.speed_factor.load(), now, false});
    }
    s.shown[p.channel] += 1;
    if (landed) {
        double ms = (now - p.seek_posted_at) * 1000;
        if (ms > s.last_landing_ms.load())
            s.last_landing_ms = ms;
        s.landings += 1;
    }
    note_clock_spread(p);
}

void note_dropped(ChannelPlayer &p, double media_s) {
    EngineStats &s = p.core.stats;
    if (!s.enabled.load())
        return;
    s.dropped[p.channel] += 1;
    if (s.logging.load())
        s.note(p.channel, {media_s, now_seconds(), true});
    if (media_s >= 1.0)
        s.dropped_after_first_second[p.channel] += 1;
}

void note_decoded(ChannelPlayer &p, double media_s) {
    EngineStats &s = p.core.stats;
    if (s.enabled.load() && s.logging.load())
        s.note_decoded(p.channel, {media_s, now_seconds(), false});
}

} // namespace dashview
