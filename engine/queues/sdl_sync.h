// An SDL mutex and condition variable, made and freed together: what each
// queue guards its contents with.
#pragma once

#include <SDL.h>

namespace dashview {

class SdlSync {
public:
    SdlSync(); // std::bad_alloc when SDL cannot make them
    ~SdlSync();
    SdlSync(const SdlSync &) = delete;
    SdlSync &operator=(const SdlSync &) = delete;

    SDL_mutex *mutex() const { return mutex_; }
    SDL_cond *cond() const { return cond_; }

private:
    SDL_mutex *mutex_;
    SDL_cond *cond_;
};

} // namespace dashview
