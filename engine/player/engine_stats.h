// Figures the benchmarks read: pictures shown and dropped per channel, how
// far the channels' clocks drift apart, and how long a seek takes to land.
// Gathered only while enabled, on the engine thread.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

namespace dashview {

// A picture that appeared on screen, or was dropped as late: its media time
// and the wall clock then (seconds).
struct PictureEvent {
    double media_s;
    double at_s;
    bool dropped;
};

struct EngineStats {
    std::atomic<bool> enabled{false};
    std::atomic<int> shown[3] = {};
    std::atomic<int> dropped[3] = {};
    // Dropped pictures more than a second into the media: the start-up's
    // drops (decoders and renderers warming up) are counted apart.
    std::atomic<int> dropped_after_first_second[3] = {};
    // Largest difference between two playing channels' clocks, media ms.
    std::atomic<double> max_clock_spread_ms{0};
    std::atomic<int> spread_samples{0};      // measurements of the spread
    std::atomic<int> spread_over_5ms{0};     // ... of which over 5 ms
    std::atomic<int> spread_over_a_frame{0}; // ... of which over 33 ms
    // From a paused seek's event to its target picture presented, ms; the
    // slowest channel of the last such seek.
    std::atomic<double> last_landing_ms{0};
    std::atomic<int> landings{0}; // channels that landed since the last reset
    // Bytes of decoded pictures each channel keeps around the one on screen.
    std::atomic<long long> kept_bytes[3] = {};
    // Steps and paused jumps shown from the pictures kept, without decoding.
    std::atomic<int> shown_from_memory{0};
    // Every picture's appearance or drop per channel, in order, while
    // `logging` (a trip's boundaries are measured from it).
    std::atomic<bool> logging{false};
    std::mutex log_mutex;
    std::vector<PictureEvent> log[3];
    // ... and the moment each picture left the decoder for the picture queue,
    // which tells a late decode from a late refresh.
    std::vector<PictureEvent> decoded[3];

    void note(int channel, const PictureEvent &e) {
        std::lock_guard lock(log_mutex);
        log[channel].push_back(e);
    }
    void note_decoded(int channel, const PictureEvent &e) {
        std::lock_guard lock(log_mutex);
        decoded[channel].push_back(e);
    }

    void reset() {
        for (int i = 0; i < 3; ++i)
            shown[i] = dropped[i] = dropped_after_first_second[i] = 0;
        max_clock_spread_ms = 0;
        spread_samples = spread_over_5ms = spread_over_a_frame = 0;
        last_landing_ms = 0;
        landings = 0;
        shown_from_memory = 0;
        std::lock_guard lock(log_mutex);
        for (auto &l : log)
            l.clear();
        for (auto &l : decoded)
            l.clear();
    }
};

} // namespace dashview
