// The refresh of a channel, on the engine thread about every 5 ms: decides
// whether the picture at the head of the queue is due, drops late ones,
// lands seeks on their target picture, and shows the picture.
#include "video_refresh.h"

#include "channel_player.h"
#include "clocks.h"
#include "engine_core.h"
#include "engine_events.h"
#include "engine_figures.h"
#include "picture_browse.h"
#include "player_threads.h"
#include "video_output.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace dashview {
namespace {

constexpr double kTick = 0.005;    // s, the refresh period
constexpr double kMinTick = 0.001; // s
// How far (wall s) a channel's picture may lag the master's clock, faster
// than normal speed, before its decoder skips to the next key frame: one
// that cannot decode every picture would otherwise fall ever further behind.
constexpr double kCatchUpLag = 0.25;

void report(ChannelPlayer &p, bool landed = false) {
    if (p.core.reports)
        p.core.reports->report_position(p, landed);
}

// A channel whose own end the master clock has passed keeps its last picture.
bool passed_own_end(ChannelPlayer &p) {
    return double(p.own_duration.load()) <= master_clock_ms(p);
}

enum class Step { kShow, kDone, kReturn, kAgain };

// How far a picture of a channel that is not the master lies ahead of the
// master's clock; not a number while the channel paces itself (it is the
// master, or the master is paused, shows nothing yet or is on its way to a
// jump's target). Following the master keeps the channels on the same
// moment: paced on their own, each would keep for good the head start or
// the lag its first picture had.
double lead_over_master(ChannelPlayer &p, double pts) {
    ChannelPlayer &ref = p.core.reference_player(p);
    // A master that has not shown a picture since its latest jump still tells
    // the time before it.
    if (&ref == &p || !ref.has_video() || ref.paused.load() ||
        ref.clock_generation.load() != ref.seek_generation.load())
        return NAN;
    return pts - get_video_clock(ref);
}

// Times the picture at the head of the queue (playing).
Step time_head_picture(ChannelPlayer &p, PictureSlot &vp) {
    if (vp.speed_factor != p.last_seen_speed_factor) {
        // The first picture at a new speed re-bases the clock before timing.
        p.last_seen_speed_factor = vp.speed_factor;
        PictureQueue::Guard g(p.pictq);
        set_video_clock(p, vp.pts, vp.pos);
        return Step::kReturn;
    }
    double last = vp.pts - p.last_frame_pts;
    if (!std::isnan(last) && last > 0 && last < 10)
        p.last_frame_duration = last;
    const double delay = p.last_frame_duration;
    const double time = now_seconds();
    const double lead = lead_over_master(p, vp.pts);
    const bool follows = !std::isnan(lead);
    if (follows && lead < -kCatchUpLag && p.core.speed_factor.load() < 1)
        p.catch_up = 1;
    const double wait = follows ? lead : p.frame_timer + delay - time;
    if (wait > 0) {
        p.next_due_in = wait;
        if (passed_own_end(p)) {
            report(p);
            return Step::kDone;
        }
        return Step::kReturn;
    }
    if (follows)
        p.frame_timer = time;
    else if (delay > 0)
        p.frame_timer += delay * std::max(1.0, std::floor((time - p.frame_timer) / delay));
    {
        PictureQueue::Guard g(p.pictq);
        set_video_clock(p, vp.pts, vp.pos);
    }
    if (p.pictq.count() > 1) {
        const PictureSlot &next = p.pictq.peek_next_slot();
        const bool late = follows ? lead_over_master(p, next.pts) <= 0 : time > p.frame_timer + (next.pts - vp.pts);
        // The one picture a step lets through is shown however late it is.
        if (!p.step.load() && p.core.settings.drops_late_frames(p.has_audio()) && late) {
            note_dropped(p, vp.pts / p.core.speed_factor.load());
            p.pictq.next();
            if (passed_own_end(p)) {
                report(p);
                return Step::kDone;
            }
            return Step::kAgain;
        }
    }
    return Step::kShow;
}

// Pictures before a seek's target pass unseen; the target is shown and
// the channel pauses on it.
bool land_on_target(ChannelPlayer &p) {
    // Rounded: a picture at 3.9 s comes out a hair below 3900 ms.
    const int64_t c = std::llround(get_video_clock(p) / p.core.speed_factor.load() * 1000);
    if (!target_reached(p.landing(), c) && !p.pictq.read_slot().last_of_input) {
        p.pictq.next();
        report(p);
        return false;
    }
    if (!p.play_on_landing.exchange(0))
        toggle_pause(p);
    p.step = 0;
    p.seek_to_target = 0;
    return true;
}

// The pictures a pass over the slot has drawn, presented together at its end.
struct PendingPresents {
    struct Entry {
        ChannelPlayer *player;
        bool landed;
        double pts;
    };
    Entry entries[kChannels];
    int count = 0;
};

// Draws the picture at the head of the queue and presents it now, or, in a
// pass over the slot, with the others at the end of the pass.
void show_head(ChannelPlayer &p, bool landed, PendingPresents *later) {
    if (!p.window)
        open_video_output(p);
    const double pts = p.pictq.read_slot().pts;
    const bool drawn = draw_picture(p, p.video_dec);
    if (later && drawn && later->count < kChannels) {
        later->entries[later->count++] = {&p, landed, pts};
        return;
    }
    if (drawn) {
        present_picture(p);
        finish_presents(p);
    }
    note_shown(p, landed, pts);
}

// One pass over the head of the queue; false when the refresh is over.
Step refresh_head(ChannelPlayer &p, PendingPresents *later) {
    if (p.pictq.count() == 0) {
        report(p);
        return Step::kDone;
    }
    PictureSlot &vp = p.pictq.read_slot();
    if (vp.skip || vp.seek_generation != p.seek_generation.load()) {
        p.pictq.next();
        if (passed_own_end(p)) {
            report(p);
            return Step::kDone;
        }
        return Step::kAgain;
    }
    p.clock_generation = vp.seek_generation; // the clock is set from it below
    bool landed = false;
    if (!p.paused.load() && p.seek_to_target) {
        // Pictures before the target are not shown, so they need no pacing:
        // they pass as fast as they are decoded.
        {
            PictureQueue::Guard g(p.pictq);
            set_video_clock(p, vp.pts, vp.pos);
        }
        p.last_seen_speed_factor = vp.speed_factor;
        p.frame_timer = now_seconds();
        if (!(landed = land_on_target(p)))
            return p.pictq.count() > 0 ? Step::kAgain : Step::kDone;
    } else if (!p.paused.load()) {
        Step s = time_head_picture(p, vp);
        if (s != Step::kShow)
            return s;
    }
    if (!p.core.settings.nodisp)
        show_head(p, landed, later);
    p.pictq.next();
    // A step lets exactly one picture through: pausing when it is queued
    // instead would stop on a picture still waiting behind others.
    if (p.step.load() && !p.paused.load())
        toggle_pause(p);
    report(p, landed);
    return Step::kDone;
}

// Refreshes the channel; its picture is presented now, or with `later`
// at the end of the pass over the slot.
void refresh_channel(ChannelPlayer &p, PendingPresents *later) {
    if (p.abort_request.load())
        return;
    if (!p.has_video()) {
        if (p.has_audio() && !p.window)
            open_video_output(p);
        p.force_refresh = 0;
        return;
    }
    // Paused on a picture of the window, the queue's picture stays hidden.
    if (p.force_refresh.load() && redraw_window_picture(p)) {
        p.force_refresh = 0;
        return;
    }
    if (p.force_refresh.load())
        p.pictq.previous();
    Step s;
    do
        s = refresh_head(p, later);
    while (s == Step::kAgain);
    if (s == Step::kReturn)
        return;
    p.force_refresh = 0;
}

} // namespace

void refresh(ChannelPlayer &p) {
    refresh_channel(p, nullptr);
}

void refresh_slot(EngineCore &core, ChannelPlayer &asking) {
    // The master first: the others time their pictures by the clock it sets.
    ChannelPlayer *order[kChannels] = {};
    int n = 0;
    ChannelPlayer &master = core.reference_player(asking);
    order[n++] = &master;
    for (auto &slot : core.channels)
        if (ChannelPlayer *q = slot.load(); q && q != &master)
            order[n++] = q;
    PendingPresents presents;
    for (int i = 0; i < n; ++i) {
        ChannelPlayer &q = *order[i];
        // A paused channel shows its head picture only when asked to; one that
        // paused since its tick was posted (landed in an earlier pass) stays put.
        if (!q.paused.load() || q.force_refresh.load())
            refresh_channel(q, &presents);
    }
    // One wait for the server covers every pane of the run; a picture is
    // noted as shown once it is on screen.
    for (int i = 0; i < presents.count; ++i) {
        const PendingPresents::Entry &e = presents.entries[i];
        present_picture(*e.player);
        if (!present_is_deferred(*e.player))
            note_shown(*e.player, e.landed, e.pts);
    }
    for (int i = 0; i < presents.count; ++i)
        finish_presents(*presents.entries[i].player);
    for (int i = 0; i < presents.count; ++i) {
        const PendingPresents::Entry &e = presents.entries[i];
        if (present_is_deferred(*e.player))
            note_shown(*e.player, e.landed, e.pts);
    }
}

int run_refresh_thread(void *opaque) {
    ChannelPlayer &p = *static_cast<ChannelPlayer *>(opaque);
    while (!p.abort_request.load()) {
        if (!p.refresh_pending.load() && (!p.paused.load() || p.force_refresh.load())) {
            p.refresh_pending = 1;
            if (!post_engine_event(EVT_REFRESH, p.channel, 0, &p))
                p.refresh_pending = 0;
        }
        if (p.has_audio() && p.show_mode.load() != 0) {
            SDL_Delay(Uint32(p.core.settings.rdftspeed));
            continue;
        }
        // On the way to a seek's target the decoder asks for the refresh of
        // each picture it queues.
        double wait = std::clamp(p.next_due_in.load(), kMinTick, kTick);
        p.next_due_in = kTick;
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    return 0;
}

} // namespace dashview
