// The engine thread's event codes. Every command of the front and every
// request of a player is an SDL user event: the window-ID field carries the
// channel, `code` the integer argument, data1 the player that sent it.
#pragma once

#include <SDL.h>

namespace dashview {

enum EngineEvent : Uint32 {
    EVT_PLAY = SDL_USEREVENT + 3,
    EVT_PAUSE = SDL_USEREVENT + 4,
    EVT_STOP = SDL_USEREVENT + 5,
    EVT_STEP = SDL_USEREVENT + 6,
    EVT_SEEK = SDL_USEREVENT + 7,
    EVT_SEEK_RELATIVE = SDL_USEREVENT + 8,
    EVT_FLIP = SDL_USEREVENT + 9,
    EVT_MIRROR = SDL_USEREVENT + 10,
    EVT_CHANNEL_END = SDL_USEREVENT + 13,
    EVT_VOLUME = SDL_USEREVENT + 15,
    EVT_BRIGHTNESS = SDL_USEREVENT + 16,
    EVT_CAPTURE = SDL_USEREVENT + 17,
    EVT_REFRESH = SDL_USEREVENT + 18,
    EVT_ALLOC_PICTURE = SDL_USEREVENT + 23,
    EVT_SEEK_RELATIVE_PAUSED = SDL_USEREVENT + 26,
    EVT_SEEK_PAUSED = SDL_USEREVENT + 27,
    EVT_STEP_BACK = SDL_USEREVENT + 28,
    // SDL sees neither resize nor expose of a window another toolkit made, so
    // the host reports them: a pane changed size (all channels re-read their
    // host's size) or needs a repaint (code = channel).
    EVT_HOST_RESIZED = SDL_USEREVENT + 30,
    EVT_HOST_EXPOSED = SDL_USEREVENT + 31,
};

// Posts an engine event; false when SDL's queue refused it.
bool post_engine_event(Uint32 type, int channel = 0, int code = 0, void *player = nullptr);

// Waits for the next event of the engine thread. SDL's own wait cannot be
// woken from another thread when its only windows belong to another client
// (its wake-up message goes to the window's creator), so posts also raise a
// semaphore of ours; SDL's window events are pumped between waits.
void wait_engine_event(SDL_Event *event);

} // namespace dashview
