/*
 * Shows paused pictures out of each channel's window while the live fields remember the queue
 * picture they stand in for. A request first collects a frame from every open channel with video,
 * and only when all have one does it draw, present and report them. While browse_frame is set the
 * clock holds that picture's time, so the queue picture's time must come from live_pts.
 */
#include "picture_browse.h"

#include "channel_player.h"
#include "clocks.h"
#include "engine_core.h"
#include "engine_figures.h"
#include "video_output.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>

namespace dashview {
namespace {

double interval_of(const ChannelPlayer &p) {
    return p.frame_duration_s > 0 ? p.frame_duration_s : 0.04;
}

double queue_picture_time(const ChannelPlayer &p) {
    return p.browse_frame ? p.live_pts : p.video_current.pts.load() / p.core.speed_factor.load();
}

bool draw(ChannelPlayer &p, const AVFrame *frame, uint64_t serial) {
    if (!p.window)
        open_video_output(p);
    AVRational sar = av_guess_sample_aspect_ratio(p.input, p.video_st, const_cast<AVFrame *>(frame));
    return draw_frame(p, p.video_dec, {frame, frame->width, frame->height, sar.num, sar.den, serial});
}

} // namespace

double shown_media_time(const ChannelPlayer &p) {
    return p.browse_frame ? p.browse_pts : p.video_current.pts.load() / p.core.speed_factor.load();
}

bool window_picture(ChannelPlayer &p, double t, PictureWindow::Picture *out) {
    if (!p.has_video() || !p.paused.load() || p.seek_to_target.load() || p.seek_request.load() || std::isnan(t))
        return false;
    // Half a picture of slack absorbs rounding: at 0.04 s a picture, with the queue's at 10.00, a
    // time of 10.01 passes and 10.03 does not.
    const double live = queue_picture_time(p), slack = interval_of(p) / 2;
    if (std::isnan(live) || t > live + slack)
        return false;
    return p.picture_window.find(t, interval_of(p), out);
}

bool draw_window_picture(ChannelPlayer &p, PictureWindow::Picture pic) {
    const double factor = p.core.speed_factor.load();
    // Saved only on leaving the queue's picture, since set_video_clock below overwrites both
    // values; later steps must keep the first ones.
    if (!p.browse_frame) {
        p.live_pts = queue_picture_time(p);
        p.live_pos = p.video_current_pos;
    }
    const bool drawn = draw(p, pic.frame, pic.serial);
    av_frame_free(&p.browse_frame);
    // Less than half a picture from the queue's own time counts as being back on it, so browsing
    // ends and the clock gets its saved time and byte position again.
    if (std::fabs(pic.pts - p.live_pts) < interval_of(p) / 2) {
        av_frame_free(&pic.frame);
        p.browse_pts = NAN;
        set_video_clock(p, p.live_pts * factor, p.live_pos);
        return drawn;
    }
    p.browse_frame = pic.frame;
    p.browse_pts = pic.pts;
    p.browse_serial = pic.serial;
    set_video_clock(p, pic.pts * factor, -1);
    return drawn;
}

bool redraw_window_picture(ChannelPlayer &p) {
    if (!p.browse_frame)
        return false;
    if (draw(p, p.browse_frame, p.browse_serial)) {
        present_picture(p);
        finish_presents(p);
    }
    return true;
}

void stop_browsing(ChannelPlayer &p) {
    p.play_on_landing = 0; // a landing asked for before is not played on from
    av_frame_free(&p.browse_frame);
    p.browse_pts = NAN;
}

bool show_slot_from_windows(EngineCore &core, double t) {
    PictureWindow::Picture pictures[kChannels];
    ChannelPlayer *players[kChannels] = {};
    const TripTimeline *trip = core.trip.get();
    int n = 0;
    bool all = true;
    for (auto &slot : core.channels) {
        ChannelPlayer *p = slot.load();
        if (!p || !all || !p->has_video())
            continue;
        // A channel with no file there waits for its next one: a jump's work.
        const bool has_file = !trip || trip->has(trip->slot_at(int64_t(std::llround(t * 1e6))), p->channel);
        // One refusal clears `all`, which skips the remaining channels; n grows only with a frame
        // obtained, so pictures and players share their indexes.
        all = has_file && window_picture(*p, t, &pictures[n]);
        if (all)
            players[n++] = p;
    }
    if (!all || n == 0) {
        // Frames already collected are owned here until drawn, so giving up must release them.
        for (int i = 0; i < n; ++i)
            av_frame_free(&pictures[i].frame);
        return false;
    }
    if (core.stats.enabled.load())
        core.stats.shown_from_memory += 1;
    bool drawn[kChannels] = {};
    for (int i = 0; i < n; ++i) {
        players[i]->seek_posted_at = now_seconds();
        drawn[i] = draw_window_picture(*players[i], pictures[i]);
    }
    // Presenting starts only after every pane has been drawn, so that a slow draw in one does not
    // separate the moments at which the panes change.
    for (int i = 0; i < n; ++i)
        if (drawn[i])
            present_picture(*players[i]);
    for (int i = 0; i < n; ++i)
        if (drawn[i])
            finish_presents(*players[i]);
    for (int i = 0; i < n; ++i) {
        ChannelPlayer &p = *players[i];
        // The clock was just set to the stretched time, which is what note_shown takes.
        note_shown(p, true, p.video_current.pts.load());
        if (core.reports)
            core.reports->report_position(p, true);
    }
    return true;
}

bool slot_browsing(EngineCore &core) {
    for (auto &slot : core.channels)
        if (ChannelPlayer *p = slot.load(); p && p->browse_frame)
            return true;
    return false;
}

void stop_slot_browsing(EngineCore &core) {
    for (auto &slot : core.channels)
        if (ChannelPlayer *p = slot.load())
            stop_browsing(*p);
}

} // namespace dashview
