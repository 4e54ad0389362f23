/*
 * Creates both objects or neither: a throwing constructor gets no destructor call, so the half
 * that succeeded is freed by hand.
 */
#include "sdl_sync.h"

#include <new>

namespace dashview {

SdlSync::SdlSync() : mutex_(SDL_CreateMutex()), cond_(SDL_CreateCond()) {
    if (!mutex_ || !cond_) {
        if (cond_)
            SDL_DestroyCond(cond_);
        if (mutex_)
            SDL_DestroyMutex(mutex_);
        throw std::bad_alloc();
    }
}

SdlSync::~SdlSync() {
    SDL_DestroyCond(cond_);
    SDL_DestroyMutex(mutex_);
}

} // namespace dashview
