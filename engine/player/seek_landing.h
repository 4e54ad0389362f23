// Where a seek that lands on a picture stops: which pictures are the target
// and which come before it. Pure functions of media milliseconds, shared by
// the decoder (which drops pictures before the target) and the refresh
// (which lands on the target).
#pragma once

#include <cstdint>

namespace dashview {

struct LandingTarget {
    int64_t target_ms = 0;
    // Precise: the picture nearest the target, within half a frame. Not
    // precise: the first picture at or after the target.
    bool precise = false;
    double frame_duration_s = 0; // 0 when the frame rate is unknown
};

// Whether a picture at `ms` is the one to land on.
bool target_reached(const LandingTarget &t, int64_t ms);

// Whether a picture at `ms` comes before the target: it is passed over
// unseen on the way to it, with no need to be shown or even queued.
bool before_target(const LandingTarget &t, int64_t ms);

} // namespace dashview
