// A channel's share of the screen, as its drawing sees it: the host window,
// the SDL window, renderer and texture made for it, and where the picture
// goes. The pictures come from the channel's picture queue; the pane knows
// nothing else of the player. Engine thread, under the display mutex.
#pragma once

#include "channel_queues.h"
#include "pane_share.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>

struct AVFrame;
struct SwsContext;

namespace dashview {

struct SharedPane;

struct VideoPane {
    VideoPane(ChannelQueues &queues, PaneShare &share, int channel, uintptr_t host_window, int vflip, int mirror);
    ~VideoPane();
    VideoPane(const VideoPane &) = delete;
    VideoPane &operator=(const VideoPane &) = delete;

    ChannelQueues &queues; // the picture queue drawn from
    PaneShare &share;
    const int channel;
    const uintptr_t host_window;

    std::atomic<int> capture_request{0};
    SDL_Window *window = nullptr;
    SharedPane *shared_pane = nullptr; // owns `renderer` when set
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    int texture_width = 0, texture_height = 0;
    Uint32 texture_format = 0;
    uint64_t uploaded_serial = 0; // the picture the texture holds
    AVFrame *scaled = nullptr;    // the picture at its on-screen size
    SwsContext *sws = nullptr;
    Uint32 window_id = 0;
    int display_left = 0, display_top = 0;
    int display_width = 0, display_height = 0;
    std::atomic<int> vflip{0}, mirror{0};
};

} // namespace dashview
