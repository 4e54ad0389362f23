/*
 * Keeps the state a slot's panes share and passes a still capture between threads. set_capture
 * stores the request and drops old results, panes read it and report through still_done, and
 * wait_for_stills collects the reports; capture_mutex_ guards request, count and results.
 */
#include "pane_share.h"

#include <chrono>
#include <new>

namespace dashview {

PaneShare::PaneShare() : display_mutex_(SDL_CreateMutex()) {
    if (!display_mutex_)
        throw std::bad_alloc();
}

PaneShare::~PaneShare() {
    SDL_DestroyMutex(display_mutex_);
}

void PaneShare::set_capture(StillRequest request) {
    std::lock_guard lock(capture_mutex_);
    capture_ = std::move(request);
    stills_expected_ = -1;
    stills_.clear();
}

StillRequest PaneShare::capture() const {
    std::lock_guard lock(capture_mutex_);
    return capture_;
}

void PaneShare::expect_stills(int count) {
    std::lock_guard lock(capture_mutex_);
    stills_expected_ = count;
}

void PaneShare::still_done(StillResult result) {
    {
        std::lock_guard lock(capture_mutex_);
        stills_.push_back(std::move(result));
    }
    stills_done_.notify_all();
}

std::vector<StillResult> PaneShare::wait_for_stills(int timeout_ms) {
    std::unique_lock lock(capture_mutex_);
    stills_done_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [this] { return stills_expected_ >= 0 && int(stills_.size()) >= stills_expected_; });
    // A copy, which may be short after a timeout; reports that come later still join `stills_`.
    return stills_;
}

} // namespace dashview
