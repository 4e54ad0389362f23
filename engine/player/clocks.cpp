/*
 * Keeps the video clock as a pts and its drift from the wall clock, stored together, so that
 * toggle_pause can tell from the pair how long ago the clock was set.
 */
#include "clocks.h"

#include "channel_player.h"
#include "engine_core.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>

namespace dashview {

double get_video_clock(const ChannelPlayer &p) {
    return p.video_current.read(p.paused.load());
}

double get_audio_clock(const ChannelPlayer &p) {
    return p.audio_clock();
}

double get_master_clock(ChannelPlayer &p) {
    ChannelPlayer &ref = p.core.reference_player(p);
    if (ref.has_video() || !ref.has_audio())
        return get_video_clock(ref);
    return get_audio_clock(ref);
}

double master_clock_ms(ChannelPlayer &p) {
    return get_master_clock(p) / p.core.speed_factor.load() * 1000.0;
}

void set_video_clock(ChannelPlayer &p, double pts, long long pos) {
    double now = now_seconds();
    p.video_current.pts = pts;
    p.video_current.drift = pts - now;
    p.video_current_pos = pos;
    p.last_frame_pts = pts;
}

// Unlike set_video_clock, this leaves last_frame_pts and the byte position at those of the last
// picture set in full.
void pass_video_clock(ChannelPlayer &p, double pts) {
    p.video_current.pts = pts;
    p.video_current.drift = pts - now_seconds();
}

void toggle_pause(ChannelPlayer &p) {
    if (p.paused.load() && std::isnan(p.video_current.pts.load())) {
        p.frame_timer = now_seconds(); // nothing timed yet: the timer starts now
    } else if (p.paused.load()) {
        double now = now_seconds();
        // Now plus drift, less pts, is the time since the clock was last set: pts 10 set at 100 s
        // has drift -90, so resuming at 105 adds 5 to the timer.
        p.frame_timer += now + p.video_current.drift.load() - p.video_current.pts.load();
        if (p.read_pause_result != AVERROR(ENOSYS))
            p.video_current.pts = p.video_current.drift.load() + now;
        p.video_current.drift = p.video_current.pts.load() - now;
    }
    p.paused = !p.paused.load();
}

} // namespace dashview
