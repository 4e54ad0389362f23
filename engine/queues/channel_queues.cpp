/*
 * Ties the SDL condition's lifetime to the object; wait_mutex is not destroyed here.
 */
#include "channel_queues.h"

#include <new>

namespace dashview {

ChannelQueues::ChannelQueues() : continue_read(SDL_CreateCond()) {
    if (!continue_read)
        throw std::bad_alloc();
}

ChannelQueues::~ChannelQueues() {
    SDL_DestroyCond(continue_read);
}

} // namespace dashview
