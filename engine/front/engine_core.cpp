#include "engine_core.h"

#include "channel_player.h"

#include <algorithm>
#include <new>

namespace dashview {

EngineCore::EngineCore() : display_mutex_(SDL_CreateMutex()) {
  if (!display_mutex_)
    throw std::bad_alloc();
}

EngineCore::~EngineCore() { SDL_DestroyMutex(display_mutex_); }

void EngineCore::set_capture_prefix(const std::string &prefix) {
  std::lock_guard lock(prefix_mutex_);
  capture_prefix_ = prefix;
}

std::string EngineCore::capture_prefix() const {
  std::lock_guard lock(prefix_mutex_);
  return capture_prefix_;
}

ChannelPlayer &EngineCore::reference_player(ChannelPlayer &asking) {
  // A master closed after a failure no longer times anything: the asking
  // player then follows its own clock.
  int m = master_channel.load();
  if (m >= 0 && m < kChannels) {
    if (ChannelPlayer *p = channels[m].load())
      return *p;
  }
  return asking;
}

int mixer_volume(int volume) {
  return std::clamp(std::clamp(volume, 0, 100) * SDL_MIX_MAXVOLUME / 100, 0, SDL_MIX_MAXVOLUME);
}

namespace {

constexpr Uint32 kPumpIntervalMs = 50;

SDL_sem *engine_wakeup() {
  static SDL_sem *sem = SDL_CreateSemaphore(0);
  return sem;
}

} // namespace

bool post_engine_event(Uint32 type, int channel, int code, void *player) {
  SDL_Event e{};
  e.type = type;
  e.user.windowID = Uint32(channel);
  e.user.code = code;
  e.user.data1 = player;
  if (SDL_PushEvent(&e) != 1)
    return false;
  SDL_SemPost(engine_wakeup());
  return true;
}

void wait_engine_event(SDL_Event *event) {
  for (;;) {
    if (SDL_PeepEvents(event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
      return;
    if (SDL_SemWaitTimeout(engine_wakeup(), kPumpIntervalMs) == SDL_MUTEX_TIMEDOUT)
      SDL_PumpEvents();
  }
}

} // namespace dashview
