// The engine thread of an open slot: creates the channel players, then
// carries out every command and every picture refresh in its SDL event loop.
#include "cffmpeg.h"

#include "channel_player.h"
#include "clocks.h"
#include "engine_events.h"
#include "host_window.h"
#include "picture_browse.h"
#include "video_output.h"
#include "video_refresh.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>

namespace dashview {

class EngineLoop {
public:
    EngineLoop(CFFMpeg &front, EngineCore &core) : front_(front), core_(core) {}

    bool create_players();
    // Waits until every channel has opened its input or failed to; false when
    // none opened (the players are closed then).
    bool any_opened();
    // Blanks the panes of the channels this slot does not play: nothing else
    // would draw over the last slot's pictures there.
    void blank_unplayed_panes();
    void run();

private:
    template <class F> void each_open(F f) {
        for (auto &slot : core_.channels)
            if (ChannelPlayer *p = slot.load())
                f(*p);
    }
    ChannelPlayer *player_of(const SDL_Event &e) {
        for (auto &slot : core_.channels)
            if (slot.load() && slot.load() == e.user.data1)
                return slot.load();
        return nullptr;
    }
    void close_player(ChannelPlayer *p);
    bool handle(const SDL_Event &e); // false: the loop ends
    void window_event(const SDL_WindowEvent &w);
    void seek_relative(int offset_s, bool paused);
    void seek_paused(int ms);
    void step_back();
    void step();
    void play_from_window();
    ChannelPlayer *master();
    bool waits_for_next_file(ChannelPlayer &p, double target_s);
    void capture();
    double media_position_s(ChannelPlayer &p);
    double start_time_s(const ChannelPlayer &p) const;
    void ack() { front_.ack_event_.set(); }

    CFFMpeg &front_;
    EngineCore &core_;
};

bool EngineLoop::create_players() {
    bool sound_taken = false;
    for (int ch = 0; ch < kChannels; ++ch) {
        const std::string &path = front_.paths_[size_t(ch)];
        if (path.empty())
            continue;
        ChannelPlayer *p = nullptr;
        try {
            p = new ChannelPlayer(core_, ch, path, front_.host_windows_[size_t(ch)], !sound_taken, front_.vflip_[ch],
                                  front_.mirror_[ch]);
        } catch (const std::bad_alloc &) {
        }
        if (p) {
            p->source = front_.source_;
            p->first_slot = front_.trip_->next_with(ch, 0);
        }
        if (!p || !p->start()) {
            delete p;
            // The players already made must not outlive a slot that never opened.
            each_open([&](ChannelPlayer &q) { close_player(&q); });
            return false;
        }
        sound_taken = true;
        core_.channels[ch] = p;
    }
    return true;
}

bool EngineLoop::any_opened() {
    // Bounded below the front's wait for the opening, so the front learns why.
    const Uint64 deadline = SDL_GetTicks64() + Uint64(CFFMpeg::kOpenWaitMs / 2);
    bool settled = false, opened = false, unfinished = false;
    int read_error = 0, read_failed_channel = -1;
    while (!settled && SDL_GetTicks64() < deadline) {
        settled = true;
        opened = unfinished = false;
        read_error = 0;
        read_failed_channel = -1;
        each_open([&](ChannelPlayer &p) {
            const int state = p.open_state.load();
            settled = settled && state != 0;
            opened = opened || state > 0;
            unfinished = unfinished || p.unfinished_input.load();
            if (!read_error && p.read_error.load()) {
                read_error = p.read_error.load();
                read_failed_channel = p.channel;
            }
        });
        if (!settled)
            SDL_Delay(2);
    }
    if (!settled || opened)
        return true;
    // A card pulled out fails every file alike: that, not the files, is why.
    front_.read_error_ = read_error;
    front_.read_failed_channel_ = read_failed_channel;
    front_.open_failure_ = read_error   ? CFFMpeg::OPEN_READ_FAILED
                           : unfinished ? CFFMpeg::OPEN_UNFINISHED
                                        : CFFMpeg::OPEN_FAILED;
    each_open([&](ChannelPlayer &q) { close_player(&q); });
    return false;
}

void EngineLoop::blank_unplayed_panes() {
    DisplayLock lock(core_);
    for (int ch = 0; ch < kChannels; ++ch) {
        const ChannelPlayer *p = core_.channels[ch].load();
        const bool playing = p && p->open_state.load() > 0;
        if (!playing && core_.windows[ch] && core_.window_hosts[ch] == front_.host_windows_[size_t(ch)])
            paint_black(core_.windows[ch]);
    }
}

void EngineLoop::close_player(ChannelPlayer *p) {
    p->close();
    for (auto &slot : core_.channels)
        if (slot.load() == p)
            slot = nullptr;
    delete p;
}

void EngineLoop::run() {
    SDL_Event e;
    for (;;) {
        wait_engine_event(&e);
        if (!handle(e))
            return;
    }
}

void EngineLoop::window_event(const SDL_WindowEvent &w) {
    if (w.event == SDL_WINDOWEVENT_EXPOSED) {
        each_open([&](ChannelPlayer &p) {
            if (p.window_id == w.windowID)
                p.force_refresh = 1;
        });
    } else if (w.event == SDL_WINDOWEVENT_RESIZED) {
        each_open([](ChannelPlayer &p) { update_display_size(p); });
    }
}

// A channel that already paused on an earlier target, after the others
// were told to play, must run again to reach the new one.
static void run_to_land(ChannelPlayer &p) {
    if (p.paused.load())
        toggle_pause(p);
    p.step = 0;
}

double EngineLoop::start_time_s(const ChannelPlayer &p) const {
    return p.start_time_us == AV_NOPTS_VALUE ? NAN : double(p.start_time_us) / AV_TIME_BASE;
}

// The slot's position in media seconds as the channel sees it, or its last
// seek target when its clock has no value yet.
double EngineLoop::media_position_s(ChannelPlayer &p) {
    double pos = get_master_clock(p) / core_.speed_factor.load();
    if (std::isnan(pos))
        pos = double(p.last_seek_target_us) / AV_TIME_BASE;
    return pos;
}

// A channel with no file where a paused jump lands has no picture to land
// on there: it waits, paused, at the start of its next file (showing what it
// showed) and plays on from there with the others.
bool EngineLoop::waits_for_next_file(ChannelPlayer &p, double target_s) {
    const TripTimeline &trip = *core_.trip;
    if (trip.has(trip.slot_at(int64_t(target_s * AV_TIME_BASE)), p.channel))
        return false;
    p.seek_to_target = 0;
    p.landing_due = -1;
    if (!p.paused.load())
        toggle_pause(p);
    p.step = 0;
    p.request_seek(int64_t(target_s * AV_TIME_BASE));
    return true;
}

void EngineLoop::seek_relative(int offset_s, bool paused) {
    stop_slot_browsing(core_);
    // One moment for every channel, read before any of them runs on to land:
    // read after, the master's running clock would move the later channels'
    // target past the picture the first ones land on.
    double from = NAN;
    each_open([&](ChannelPlayer &p) {
        if (std::isnan(from) && p.input_open.load())
            from = media_position_s(p);
    });
    each_open([&](ChannelPlayer &p) {
        if (!p.input_open.load())
            return;
        double pos = (std::isnan(from) ? media_position_s(p) : from) + offset_s;
        double start = start_time_s(p);
        if (!std::isnan(start) && pos < start)
            pos = start;
        p.seek_to_target = 0;
        if (paused && waits_for_next_file(p, pos))
            return;
        if (paused) {
            run_to_land(p);
            p.seek_to_target = 1;
            p.target_ms = int64_t(pos * 1000);
            p.precise = offset_s != 2;
            p.landing_due = p.has_video() ? p.seek_generation.load() + 1 : -1; // request_seek's
        }
        p.request_seek(int64_t(pos * AV_TIME_BASE));
    });
}

void EngineLoop::seek_paused(int ms) {
    stop_slot_browsing(core_);
    each_open([&](ChannelPlayer &p) {
        if (!p.input_open.load())
            return;
        double target = ms / 1000.0;
        double start = start_time_s(p);
        if (!std::isnan(start) && target < start)
            target = start;
        if (waits_for_next_file(p, target))
            return;
        double cur = media_position_s(p);
        p.seek_posted_at = now_seconds();
        run_to_land(p);
        p.seek_to_target = 1;
        p.target_ms = int64_t(target * 1000);
        p.precise = cur >= target;
        p.landing_due = p.has_video() ? p.seek_generation.load() + 1 : -1; // request_seek's
        p.request_seek(int64_t(target * AV_TIME_BASE));
    });
}

ChannelPlayer *EngineLoop::master() {
    ChannelPlayer *any = nullptr;
    each_open([&](ChannelPlayer &p) { any = any ? any : &p; });
    return any ? &core_.reference_player(*any) : nullptr;
}

static double interval_of(const ChannelPlayer &p) {
    return p.frame_duration_s > 0 ? p.frame_duration_s : 0.04;
}

// Shows, paused, the picture one interval before the master's picture on
// screen: from the pictures kept around it when every channel has it, else
// by a precise landing, so that from the first picture of a slot it is the
// last one of the slot before, which lies exactly one interval earlier.
void EngineLoop::step_back() {
    ChannelPlayer *m = master();
    if (!m)
        return;
    const double on_screen = shown_media_time(*m);
    const double interval = interval_of(*m);
    if (std::isnan(on_screen) || on_screen - interval < -interval / 2) {
        // Nothing before it: stay on it, paused.
        each_open([](ChannelPlayer &p) {
            if (!p.paused.load())
                toggle_pause(p);
            p.step = 0;
        });
        front_.note_settled(*m);
        return;
    }
    const double target = std::max(on_screen - interval, 0.0);
    if (!show_slot_from_windows(core_, target))
        seek_paused(int(std::llround(target * 1000)));
}

// On a picture of the window, the next one is kept too, up to the picture
// queue's; from that one on the pictures are decoded.
void EngineLoop::step() {
    ChannelPlayer *m = master();
    if (m && slot_browsing(core_)) {
        const double target = shown_media_time(*m) + interval_of(*m);
        if (!show_slot_from_windows(core_, target))
            seek_paused(int(std::llround(target * 1000)));
        return;
    }
    each_open([](ChannelPlayer &p) {
        if (p.paused.load())
            toggle_pause(p);
        p.step = 1;
    });
}

// The decoder is ahead of a picture of the window: it lands on it again and
// plays on from there.
void EngineLoop::play_from_window() {
    ChannelPlayer *m = master();
    const double from = m ? shown_media_time(*m) : NAN;
    seek_paused(int(std::llround(from * 1000)));
    each_open([](ChannelPlayer &p) {
        if (p.seek_to_target.load())
            p.play_on_landing = 1;
        else if (p.paused.load())
            toggle_pause(p); // waits for its next file: plays on with the others
    });
}

void EngineLoop::capture() {
    bool was_running[kChannels] = {};
    int asked = 0;
    each_open([&](ChannelPlayer &p) {
        ++asked;
        if (!p.paused.load()) {
            was_running[p.channel] = true;
            toggle_pause(p);
            p.step = 0;
        }
        p.capture_request = 1;
        p.force_refresh = 1;
    });
    core_.expect_stills(asked);
    // Only the channels that were playing go on: one that had paused on a
    // seek's target stays on it.
    each_open([&](ChannelPlayer &p) {
        if (was_running[p.channel]) {
            toggle_pause(p);
            p.step = 0;
        }
    });
}

bool EngineLoop::handle(const SDL_Event &e) {
    const int ch = int(e.user.windowID), code = e.user.code;
    ChannelPlayer *named = nullptr;
    switch (e.type) {
    case SDL_WINDOWEVENT:
        window_event(e.window);
        break;
    case SDL_RENDER_TARGETS_RESET:
        each_open([](ChannelPlayer &p) { p.force_refresh = 1; });
        break;
    case EVT_HOST_RESIZED:
        each_open([](ChannelPlayer &p) {
            update_display_size(p);
            p.force_refresh = 1;
        });
        break;
    case EVT_HOST_EXPOSED:
        if (ch >= 0 && ch < kChannels && core_.channels[ch].load())
            core_.channels[ch].load()->force_refresh = 1;
        break;
    case EVT_PLAY:
        if (slot_browsing(core_)) {
            play_from_window();
            ack();
            break;
        }
        [[fallthrough]];
    case EVT_PAUSE:
        // Channels pause on their own after a step or a seek's landing, not
        // always at the same moment: each is brought to the state asked for,
        // so that none is left paused while the others play.
        each_open([&](ChannelPlayer &p) {
            if (bool(p.paused.load()) == (e.type == EVT_PLAY)) {
                // A channel whose refresh came late shows the picture due now, so
                // that all stop on the same moment.
                if (e.type == EVT_PAUSE && !p.seek_to_target.load())
                    refresh(p);
                toggle_pause(p);
            }
            p.step = 0;
            p.play_on_landing = 0;
        });
        if (ChannelPlayer *m = master())
            front_.note_settled(*m);
        ack();
        break;
    case EVT_STOP:
        each_open([&](ChannelPlayer &p) { close_player(&p); });
        return false;
    case EVT_STEP:
        step();
        ack();
        break;
    case EVT_STEP_BACK:
        step_back();
        ack();
        break;
    case EVT_SEEK:
        stop_slot_browsing(core_);
        each_open([&](ChannelPlayer &p) {
            p.seek_to_target = 0;
            p.request_seek(int64_t(code) * 1000);
        });
        ack();
        break;
    case EVT_SEEK_RELATIVE:
    case EVT_SEEK_RELATIVE_PAUSED:
        seek_relative(code, e.type == EVT_SEEK_RELATIVE_PAUSED);
        ack();
        break;
    case EVT_SEEK_PAUSED:
        if (!show_slot_from_windows(core_, code / 1000.0))
            seek_paused(code);
        ack();
        break;
    case EVT_FLIP:
    case EVT_MIRROR:
        if (ch >= 0 && ch < kChannels && (named = core_.channels[ch].load())) {
            (e.type == EVT_FLIP ? named->vflip : named->mirror) = code;
            named->force_refresh = 1;
        }
        ack();
        break;
    case EVT_VOLUME:
        if ((named = core_.channels[0].load())) {
            core_.volume = code;
            named->audio_volume = mixer_volume(code);
        }
        ack();
        break;
    case EVT_BRIGHTNESS:
        core_.brightness = code;
        each_open([](ChannelPlayer &p) { p.force_refresh = 1; });
        ack();
        break;
    case EVT_CAPTURE:
        capture();
        ack();
        break;
    case EVT_REFRESH:
        if ((named = player_of(e))) {
            refresh_slot(core_, *named);
            named->refresh_pending = 0;
        }
        break;
    case EVT_ALLOC_PICTURE:
        if ((named = player_of(e)))
            allocate_picture(*named, code);
        break;
    case EVT_CHANNEL_END:
        if ((named = player_of(e))) {
            close_player(named);
            bool any = false;
            each_open([&](ChannelPlayer &) { any = true; });
            if (!any)
                return false;
        }
        break;
    default:
        break;
    }
    return true;
}

int CFFMpeg::engine_thread_main(void *self) {
    CFFMpeg &front = *static_cast<CFFMpeg *>(self);
    EngineCore &core = *front.core_;
    // Commands posted while no loop ran (after every channel of the last slot
    // failed) belong to that slot, not to this one.
    SDL_FlushEvents(SDL_USEREVENT, SDL_LASTEVENT);
    core.volume = front.volume_;
    core.brightness = front.brightness_;
    core.master_channel = -1;
    core.longest_duration = 0;
    core.trip = front.trip_;
    EngineLoop loop(front, core);
    if (!loop.create_players())
        return 0;
    const bool opened = loop.any_opened();
    loop.blank_unplayed_panes();
    front.opened_event_.set();
    if (!opened)
        return 0;
    const int first = front.trip_->slot_at(0);
    if (first >= 0)
        front.follow_slot(front.trip_->start_us[size_t(first)] / 1000);
    loop.run();
    front.loop_ended_event_.set();
    return 0;
}

} // namespace dashview
