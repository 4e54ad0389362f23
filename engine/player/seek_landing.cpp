#include "seek_landing.h"

#include <algorithm>

namespace dashview {
namespace {

// Passed-over pictures set the clock to their own time exactly, so a
// precise landing takes the picture nearest the target, within half a frame
// (a window of +-50 ms would take the frame before the one asked for at
// 30 fps). The window also lets pictures from before a backward seek, still
// queued, pass unseen.
double half_frame_ms(const LandingTarget &t) {
    return t.frame_duration_s > 0 ? t.frame_duration_s * 500 : 50;
}

} // namespace

bool target_reached(const LandingTarget &t, int64_t ms) {
    if (!t.precise)
        return ms >= t.target_ms;
    if (t.target_ms == 0)
        return ms <= 100;
    const double target = double(t.target_ms), c = double(ms);
    return c >= target - half_frame_ms(t) && c <= target + std::max(50.0, half_frame_ms(t));
}

bool before_target(const LandingTarget &t, int64_t ms) {
    if (!t.precise)
        return ms < t.target_ms;
    if (t.target_ms == 0)
        return false;
    return double(ms) < double(t.target_ms) - half_frame_ms(t);
}

} // namespace dashview
