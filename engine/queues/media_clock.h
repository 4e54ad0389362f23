// The clocks a channel's threads time pictures and sound by, and which of
// them the others follow. Values are double seconds.
#pragma once

#include <atomic>

namespace dashview {

enum class SyncType : int { kAudioMaster = 0, kVideoMaster = 1, kExternalClock = 2 };

// Wall clock, seconds.
double now_seconds();

// A clock kept as a pts and its drift from the wall clock; read from other
// threads (the audio callback reads the master's video clock).
struct MediaClock {
    std::atomic<double> pts{0};
    std::atomic<double> drift{0};

    // Stands still while paused; runs with the wall clock otherwise.
    double read(bool paused) const { return paused ? pts.load() : drift.load() + now_seconds(); }
};

} // namespace dashview
