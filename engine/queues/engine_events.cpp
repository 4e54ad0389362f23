/*
 * Carries events to the engine thread through SDL's queue, paired with a semaphore that wakes the
 * waiter; a wait that times out after 50 ms pumps SDL.
 */
#include "engine_events.h"

namespace dashview {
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
    // Raised after the push, so a woken waiter finds the event already queued.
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
