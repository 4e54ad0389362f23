/*
 * Holds the state the engine's threads share, and the event queue that drives the engine loop. A
 * capture runs through set_capture, expect_stills, one still_done per channel asked and
 * wait_for_stills, all under capture_mutex_. Events travel in SDL's own queue, with a semaphore
 * beside it so that the waiting loop wakes at once.
 */
#include "engine_core.h"

#include "channel_player.h"

#include <algorithm>
#include <chrono>
#include <new>

namespace dashview {

EngineCore::EngineCore() : display_mutex_(SDL_CreateMutex()) {
    if (!display_mutex_)
        throw std::bad_alloc();
}

EngineCore::~EngineCore() {
    SDL_DestroyMutex(display_mutex_);
}

void EngineCore::set_capture(StillRequest request) {
    std::lock_guard lock(capture_mutex_);
    capture_ = std::move(request);
    // With -1 in place, a waiter cannot finish on the emptied list before expect_stills gives the
    // real count.
    stills_expected_ = -1;
    stills_.clear();
}

StillRequest EngineCore::capture() const {
    std::lock_guard lock(capture_mutex_);
    return capture_;
}

void EngineCore::expect_stills(int count) {
    std::lock_guard lock(capture_mutex_);
    stills_expected_ = count;
}

void EngineCore::still_done(StillResult result) {
    {
        std::lock_guard lock(capture_mutex_);
        stills_.push_back(std::move(result));
    }
    stills_done_.notify_all();
}

std::vector<StillResult> EngineCore::wait_for_stills(int timeout_ms) {
    std::unique_lock lock(capture_mutex_);
    stills_done_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [this] { return stills_expected_ >= 0 && int(stills_.size()) >= stills_expected_; });
    return stills_;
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
    // Integer division rounds down: 50 gives 64, 1 gives 1, and 150 is first cut to 100 and gives
    // 128.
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
    // Posted after the push, so that a woken loop finds the event already queued.
    SDL_SemPost(engine_wakeup());
    return true;
}

void wait_engine_event(SDL_Event *event) {
    for (;;) {
        if (SDL_PeepEvents(event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            return;
        // SDL_PeepEvents does not pump, so this loop collects window events from the system only
        // when 50 ms pass without a post.
        if (SDL_SemWaitTimeout(engine_wakeup(), kPumpIntervalMs) == SDL_MUTEX_TIMEDOUT)
            SDL_PumpEvents();
    }
}

} // namespace dashview
