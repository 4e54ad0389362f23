// What the players tell the front: channel durations, the position of the
// slot (reported to the main window with a granularity), and the end.
#include "cffmpeg.h"

#include "channel_player.h"
#include "clocks.h"
#include "picture_browse.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace dashview {
namespace {

constexpr int kReportsSuppressedAfterSpeedChange = 10;
constexpr double kReportSlackMs = 1000;

// The channel has read its whole input and shown all it decoded. One on
// its way to a target past its end is not: it lands on its last picture.
bool drained(const ChannelPlayer &p) {
    return p.end_of_input.load() && p.videoq.packet_count() == 0 && p.pictq.count() == 0 &&
           !(p.seek_to_target.load() && p.landing_due.load() == p.seek_generation.load());
}

// A channel on its way to a seek's target: its clock and its queues still
// tell of the time before the jump. One without a picture to land on (no
// video, none decodable) ends there.
bool any_seeking(EngineCore &core) {
    for (auto &slot : core.channels) {
        ChannelPlayer *p = slot.load();
        if (p && (p->seek_request.load() || (p->seek_to_target.load() && !drained(*p))))
            return true;
    }
    return false;
}

// Until every channel has opened or failed, the master may still change to
// a longer channel opening late, whose clock lags: a position told before
// would then go back.
bool master_settled(EngineCore &core) {
    for (auto &slot : core.channels) {
        ChannelPlayer *p = slot.load();
        if (p && p->open_state.load() == 0)
            return false;
    }
    return true;
}

// Paused on its last picture, a channel has not played to its end yet: it
// ends when it plays on.
bool all_drained(EngineCore &core) {
    for (auto &slot : core.channels) {
        ChannelPlayer *p = slot.load();
        if (p && (!drained(*p) || p->paused.load()))
            return false;
    }
    return true;
}

} // namespace

void CFFMpeg::tell_slots_up_to(int slot) {
    for (int k = slot_on_screen_ + 1; k < slot && k < trip_->slot_count(); ++k)
        if (!trip_->playable(k))
            post(PLAYER_SLOT_SKIPPED, k);
}

void CFFMpeg::follow_slot(int64_t ms) {
    if (!tells_slots_ || !trip_)
        return;
    const int slot = trip_->slot_at(ms * 1000);
    if (slot < 0 || slot == slot_on_screen_)
        return;
    if (slot > slot_on_screen_)
        tell_slots_up_to(slot);
    slot_on_screen_ = slot;
    post(PLAYER_SLOT, slot);
}

void CFFMpeg::channel_opened(int channel, int64_t duration_ms) {
    std::lock_guard lock(durations_mutex_);
    channel_duration_[clamp_channel(channel)] = duration_ms;
    duration_ = std::max(duration_.load(), duration_ms);
    // The master is the channel in the most slots of the trip: one missing in
    // a slot would leave the others no clock to follow there. Among those, the
    // longest; ties keep the channel that finished opening first.
    const std::pair<int, int64_t> key{trip_ ? trip_->slots_with(channel) : 1, duration_ms};
    if (duration_ms > 0 && key > master_key_) {
        master_key_ = key;
        core_->master_channel = channel;
    }
    core_->longest_duration = std::max(core_->longest_duration.load(), duration_ms);
}

void CFFMpeg::channel_message(const char *text) {
    if (message_)
        message_(text);
    else
        std::fprintf(stderr, "%s\n", text);
}

void CFFMpeg::channel_read_failed(int channel, int error) {
    int none = 0;
    // Every channel of a pulled card fails: the window hears it once.
    if (read_error_.compare_exchange_strong(none, error > 0 ? error : EIO)) {
        read_failed_channel_ = channel;
        post(PLAYER_READ_FAILED, read_error_.load());
    }
}

void CFFMpeg::post(int code, int64_t value) {
    if (notify_)
        notify_(code, value);
}

// Every channel shows its picture and stays on it.
static bool settled(EngineCore &core) {
    for (auto &slot : core.channels) {
        ChannelPlayer *p = slot.load();
        if (p && p->has_video() && (!p->paused.load() || p->seek_to_target.load() || p->seek_request.load()))
            return false;
    }
    return true;
}

void CFFMpeg::note_settled(ChannelPlayer &master) {
    const double shown = shown_media_time(master);
    shown_ms_ = settled(*core_) && !std::isnan(shown) ? int64_t(std::llround(shown * 1000)) : -1;
}

void CFFMpeg::report_position(ChannelPlayer &player, bool landed) {
    const double factor = core_->speed_factor.load();
    note_settled(core_->reference_player(player));
    if (reported_speed_factor_ == 0)
        reported_speed_factor_ = factor;
    if (factor != reported_speed_factor_) {
        reported_speed_factor_ = factor;
        suppressed_reports_ = kReportsSuppressedAfterSpeedChange;
    }
    const double longest = double(core_->longest_duration.load());
    ChannelPlayer &master = core_->reference_player(player);
    double pos = get_master_clock(master) / factor * 1000;
    // While its decoder falls behind, the master's clock runs on past its last
    // picture and is set back by the next: the position stays within a frame
    // of what is shown, so that it never goes back.
    if (master.has_video() && master.frame_duration_s > 0)
        pos = std::min(pos, (master.video_current.pts.load() / factor + master.frame_duration_s) * 1000);
    if (!(pos <= longest + kReportSlackMs) || !master_settled(*core_))
        return; // also when the clock has no value yet
    // A jump made near the end must land, not end the slot.
    const bool seeking = any_seeking(*core_);
    if (!seeking && all_drained(*core_))
        pos = longest;
    pos = std::min(pos, seeking ? longest - 1 : longest);
    if (suppressed_reports_ > 0) {
        --suppressed_reports_;
        return;
    }
    if (end_reported_)
        return;
    const int64_t ms = int64_t(pos);
    const int64_t duration = duration_.load();
    if (duration > 0 && ms >= duration) {
        position_ = ms;
        end_reported_ = 1;
        int expected = PHASE_STARTING;
        phase_.compare_exchange_strong(expected, PHASE_RUNNING);
        if (tells_slots_) {
            follow_slot(duration - 1);
            tell_slots_up_to(trip_->slot_count());
        }
        post(PLAYER_POSITION, duration);
        phase_ = PHASE_ENDED;
        post(PLAYER_END, 0);
        return;
    }
    if (player.channel != core_->master_channel.load())
        return;
    const int32_t change = int32_t(uint32_t(ms) - uint32_t(position_.load()));
    const int granularity = report_granularity_.load();
    // Positions are told in steps while playing; a landing is told as it is,
    // or a jump to a picture just past the last one told would show the old
    // time beside the new picture.
    if ((landed && change != 0) || change >= granularity || change < -granularity) {
        position_ = ms;
        int expected = PHASE_STARTING;
        phase_.compare_exchange_strong(expected, PHASE_RUNNING);
        follow_slot(ms);
        post(PLAYER_POSITION, ms);
    }
}

} // namespace dashview
