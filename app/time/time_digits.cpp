/*
 * Bounds a clock time, splits it into four digits and compares two times place by place.
 * ClockDigits expects a clamped time, since only then does each value lie in 0 to 9.
 */
#include "time_digits.h"

#include <algorithm>

namespace dashview {

namespace {

constexpr int kMaxMinutes = 99;
constexpr int kMaxSeconds = 59;

void MarkChanged(int shown, int next, bool &tens, bool &ones) {
    if (shown == next)
        return;
    tens = next / 10 != shown / 10;
    ones = next % 10 != shown % 10;
}

} // namespace

ClockTime ClampClockTime(int minutes, int seconds) {
    if (minutes > kMaxMinutes)
        return {kMaxMinutes, kMaxSeconds};
    return {std::max(minutes, 0), std::clamp(seconds, 0, kMaxSeconds)};
}

std::array<int, kDigitPlaces> ClockDigits(ClockTime time) {
    return {time.minutes / 10, time.minutes % 10, time.seconds / 10, time.seconds % 10};
}

std::array<bool, kDigitPlaces> ChangedDigitPlaces(ClockTime shown, ClockTime next) {
    // Starts as all false, because MarkChanged leaves both flags alone when a part is equal.
    std::array<bool, kDigitPlaces> changed{};
    MarkChanged(shown.minutes, next.minutes, changed[kMinuteTens], changed[kMinuteOnes]);
    MarkChanged(shown.seconds, next.seconds, changed[kSecondTens], changed[kSecondOnes]);
    return changed;
}

} // namespace dashview
