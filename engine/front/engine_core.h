// State shared by the engine front, the engine thread and every channel
// player of the open slot: the channel table, the master channel, the speed
// factor, the volume and brightness in force, the capture prefix, the
// display mutex and the SDL window kept per channel slot.
#pragma once

#include "engine_settings.h"
#include "engine_stats.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace dashview {

struct ChannelPlayer;

inline constexpr int kChannels = 3;

// What players tell the front; implemented by CFFMpeg.
class PlayerReports {
public:
  virtual ~PlayerReports() = default;
  // The channel's input is open and its duration known.
  virtual void channel_opened(int channel, int64_t duration_ms) = 0;
  // A refresh has finished with the picture queue of `player`.
  virtual void report_position(ChannelPlayer &player) = 0;
  // A message for the user (a channel has nothing it can play).
  virtual void channel_message(const char *text) = 0;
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

  void set_capture_prefix(const std::string &prefix);
  std::string capture_prefix() const;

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
  mutable std::mutex prefix_mutex_;
  std::string capture_prefix_;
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
