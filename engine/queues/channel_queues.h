// What the threads of one channel share below its player: the queues between
// them, the marker they flush with, the condition the demuxer waits on for
// room, and the two switches every one of them obeys.
#pragma once

#include "flush_marker.h"
#include "packet_queue.h"
#include "picture_queue.h"

#include <SDL.h>

#include <atomic>

namespace dashview {

struct ChannelQueues {
    // Throws std::bad_alloc when an SDL object cannot be created.
    ChannelQueues();
    ~ChannelQueues();
    ChannelQueues(const ChannelQueues &) = delete;
    ChannelQueues &operator=(const ChannelQueues &) = delete;

    std::atomic<int> abort_request{0};
    // Written by the engine thread; the read thread carries it out.
    std::atomic<int> paused{1};

    FlushMarker flush_marker;
    PacketQueue videoq{flush_marker};
    PacketQueue audioq{flush_marker};
    PacketQueue subtitleq{flush_marker};
    PictureQueue pictq;
    SDL_cond *continue_read = nullptr;
    SDL_mutex *wait_mutex = nullptr; // the read thread's own
};

} // namespace dashview
