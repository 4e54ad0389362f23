// State shared by the engine front, the engine thread and every channel
// player of the open slot: the channel table, the master channel, the speed
// factor, the volume and brightness in force, the capture prefix, the
// display mutex and the SDL window kept per channel slot.
#pragma once

#include "engine_settings.h"
#include "engine_stats.h"
#include "jpeg_exif.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace dashview {

struct ChannelPlayer;

inline constexpr int kChannels = 3;

// What a capture asks for: the file-name prefix and each channel's EXIF.
struct StillRequest {
    std::string prefix;
    std::array<StillTags, kChannels> tags;
};

// What became of one channel's still.
struct StillResult {
    int channel = 0;
    std::string file;
    bool saved = false;
    int error = 0; // errno of a failed write; 0: the picture could not be encoded
};

// What players tell the front; implemented by CFFMpeg.
class PlayerReports {
public:
    virtual ~PlayerReports() = default;
    // The channel's input is open and its duration known.
    virtual void channel_opened(int channel, int64_t duration_ms) = 0;
    // A refresh has finished with the picture queue of `player`; `landed`
    // when it showed a jump's target, whose time is then told exactly.
    virtual void report_position(ChannelPlayer &player, bool landed) = 0;
    // A message for the user (a channel has nothing it can play).
    virtual void channel_message(const char *text) = 0;
    // Reading the channel's input failed (errno): the card was pulled out, say.
    // Not the end of the recording, which must not be played on from there.
    virtual void channel_read_failed(int channel, int error) = 0;
};

class EngineCore {
public:
    EngineCore();
    ~EngineCore();
    EngineCore(const EngineCore &) = delete;
    EngineCore &operator=(const EngineCore &) = delete;

    EngineSettings settings; // its values are fixed; only loop and infbuf move
    PlayerReports *reports = nullptr;
    EngineStats stats;

    // Channel table: written by the engine thread only.
    std::atomic<ChannelPlayer *> channels[kChannels] = {};
    std::atomic<int> master_channel{-1};
    std::atomic<int64_t> longest_duration{0}; // ms

    // 1.0 at normal speed, 2.0 at half speed: stretches presentation times.
    std::atomic<double> speed_factor{1.0};
    std::atomic<int> volume{50};     // 0..100
    std::atomic<int> brightness{50}; // 0..100, 50 neutral

    // A new capture: forgets the results of the last one.
    void set_capture(StillRequest request);
    StillRequest capture() const;
    // The engine thread says how many channels were asked for a still; each
    // reports once it has written (or failed to write) its file.
    void expect_stills(int count);
    void still_done(StillResult result);
    // The results once every channel asked has reported, or those there are
    // after `timeout_ms`.
    std::vector<StillResult> wait_for_stills(int timeout_ms);

    // Serialises every call into the SDL windows, renderers and textures.
    SDL_mutex *display_mutex() const { return display_mutex_; }
    // The SDL window made from a channel's host window; kept across slots.
    SDL_Window *windows[kChannels] = {};
    uintptr_t window_hosts[kChannels] = {};

    // The player whose clock is the reference for `asking`: the master
    // channel's while it is known and open, else the asking player itself.
    ChannelPlayer &reference_player(ChannelPlayer &asking);

private:
    SDL_mutex *display_mutex_;
    mutable std::mutex capture_mutex_;
    StillRequest capture_;
    std::condition_variable stills_done_;
    int stills_expected_ = -1; // -1 until the engine thread has asked the channels
    std::vector<StillResult> stills_;
};

// Holds the display mutex for a scope.
class DisplayLock {
public:
    explicit DisplayLock(const EngineCore &core) : m_(core.display_mutex()) { SDL_LockMutex(m_); }
    ~DisplayLock() { SDL_UnlockMutex(m_); }
    DisplayLock(const DisplayLock &) = delete;
    DisplayLock &operator=(const DisplayLock &) = delete;

private:
    SDL_mutex *m_;
};

// Volume 0..100 (clamped) as the mixer's 0..128.
int mixer_volume(int volume);

} // namespace dashview
