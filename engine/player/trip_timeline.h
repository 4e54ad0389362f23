// Where each recording of a trip lies on the trip's one timeline, learnt
// from the files' headers before playing: every channel of a slot starts at
// the same moment, so the channels stay in step across the boundaries.
#pragma once

#include "file_ops.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dashview {

struct TripTimeline {
    static constexpr int kNone = -1;
    std::vector<std::array<std::string, 3>> slots;
    std::vector<int64_t> start_us; // per slot
    // Per slot and channel: the file's length (µs), or kNone for a channel
    // the slot lacks or whose file did not open.
    std::vector<std::array<int64_t, 3>> length_us;

    int slot_count() const { return int(slots.size()); }
    bool has(int slot, int channel) const;
    // A slot of which no channel opened is passed over.
    bool playable(int slot) const;
    // The playable slot holding trip time `t_us`: the last one starting at or
    // before it (the first playable one for earlier times); -1 for none.
    int slot_at(int64_t t_us) const;
    // The first slot from `from` on that has `channel`, or -1.
    int next_with(int channel, int from) const;
    // How many slots have `channel`.
    int slots_with(int channel) const;
    // Where the channel's last file ends on the timeline (µs); 0 for none.
    int64_t channel_end_us(int channel) const;
};

// A trip of one slot: its files are opened by the players alone.
TripTimeline single_slot_timeline(const std::array<std::string, 3> &paths);

// Opens the header of every file of the trip (not its media) through
// `source`. A slot starts where the slot before it ends: at the end of its
// longest channel's pictures, so that no channel's last picture overlaps the
// next slot's first and the shorter ones hold theirs for at most the
// difference (a frame or so: a camera cuts its channels together).
TripTimeline probe_trip_timeline(const std::vector<std::array<std::string, 3>> &slots, const FileOps &source);

} // namespace dashview
