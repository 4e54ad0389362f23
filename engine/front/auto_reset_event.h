// A signal that wakes one wait and then resets itself, as the engine's
// command acknowledgements need.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace dashview {

class AutoResetEvent {
public:
    void set() {
        std::lock_guard lock(m_);
        signalled_ = true;
        cv_.notify_one();
    }
    void reset() {
        std::lock_guard lock(m_);
        signalled_ = false;
    }
    // True when signalled within the time-out (and consumes the signal).
    bool wait(int timeout_ms) {
        std::unique_lock lock(m_);
        bool ok = cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return signalled_; });
        signalled_ = false;
        return ok;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

} // namespace dashview
