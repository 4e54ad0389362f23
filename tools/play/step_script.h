// --step: single pictures forward or back from a paused landing, each one
// asked for once the last is on screen, its time printed for scripts.
#pragma once

#include <chrono>
#include <cstdio>

namespace dashview {
class CFFMpeg;
}

namespace dashview::play {

class StepScript {
public:
    explicit StepScript(int steps) : left_(steps) {}

    // A turn of the main loop once the paused jump was asked for: prints
    // "landed MS" when it shows, then "step MS" for each step. False once
    // the last step shows. Throws std::runtime_error when a picture never
    // comes.
    bool turn(CFFMpeg &engine, std::FILE *out);

private:
    using Clock = std::chrono::steady_clock;
    int left_;
    bool landed_ = false;
    Clock::time_point asked_ = Clock::now();
};

} // namespace dashview::play
