// State shared by the engine front, the engine thread and every channel
// player of the open slot: the channel table, the master channel, the speed
// factor and the volume in force, and the panes' share (display mutex,
// windows, brightness, still capture).
#pragma once

#include "engine_settings.h"
#include "engine_stats.h"
#include "pane_share.h"
#include "player_reports.h"
#include "trip_timeline.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace dashview {

struct ChannelPlayer;

class EngineCore : public PaneShare {
public:
    EngineCore() = default;

    EngineSettings settings; // its values are fixed; only loop and infbuf move
    PlayerReports *reports = nullptr;
    EngineStats stats;

    // Channel table: written by the engine thread only.
    std::atomic<ChannelPlayer *> channels[kChannels] = {};
    std::atomic<int> master_channel{-1};
    std::atomic<int64_t> longest_duration{0}; // ms
    // The trip being played; set before the players start, fixed while they run.
    std::shared_ptr<const TripTimeline> trip;

    // 1.0 at normal speed, 2.0 at half speed: stretches presentation times.
    std::atomic<double> speed_factor{1.0};
    std::atomic<int> volume{50}; // 0..100

    // The player whose clock is the reference for `asking`: the master
    // channel's while it is known and open, else the asking player itself.
    ChannelPlayer &reference_player(ChannelPlayer &asking);
};

} // namespace dashview
