// What the panes of a slot share: the display mutex, the SDL window kept per
// channel across slots, the brightness in force, and the still capture the
// panes answer.
#pragma once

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

class PaneShare {
public:
    PaneShare();
    ~PaneShare();
    PaneShare(const PaneShare &) = delete;
    PaneShare &operator=(const PaneShare &) = delete;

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
    explicit DisplayLock(const PaneShare &share) : m_(share.display_mutex()) { SDL_LockMutex(m_); }
    ~DisplayLock() { SDL_UnlockMutex(m_); }
    DisplayLock(const DisplayLock &) = delete;
    DisplayLock &operator=(const DisplayLock &) = delete;

private:
    SDL_mutex *m_;
};

} // namespace dashview
