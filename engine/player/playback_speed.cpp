/*
 * Turns a speed mode into its rate and into the reciprocal factor that stretches presentation
 * times.
 */
#include "playback_speed.h"

namespace dashview {
namespace {

constexpr double kRates[] = {0.5, 1, 2, 4, 8, 16}; // by mode, from SPEED_HALF

} // namespace

double speed_rate(int mode) {
    return mode >= SPEED_HALF && mode <= SPEED_16X ? kRates[mode - SPEED_HALF] : 0;
}

double speed_factor_of(int mode) {
    const double rate = speed_rate(mode);
    return rate > 0 ? 1 / rate : 1;
}

int speed_mode_of_rate(double rate) {
    for (int mode = SPEED_HALF; mode <= SPEED_16X; ++mode)
        if (kRates[mode - SPEED_HALF] == rate)
            return mode;
    return 0;
}

bool fast_forward(double factor) {
    // Factors shrink as rates grow: 8x gives 0.125 and 16x 0.0625, so both pass and 4x, at 0.25,
    // does not.
    return factor <= speed_factor_of(SPEED_8X);
}

} // namespace dashview
