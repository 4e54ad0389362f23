// Which digits of the mm:ss clock change between two times. Plain
// arithmetic, so the "redraw only what changed" rule is testable alone.
#pragma once

#include <array>

namespace dashview {

struct ClockTime {
    int minutes;
    int seconds;
    bool operator==(const ClockTime &) const = default;
};

// What a fresh display has "shown": nothing. Its picture nevertheless reads
// 00:00, so the first time set redraws the ones digits only, unless the tens
// differ from 0.
inline constexpr ClockTime kNothingShown{-1, -1};

// The clock has two minute digits: times past 99:59 show 99:59, negative
// parts show 0 and seconds above 59 show 59.
ClockTime ClampClockTime(int minutes, int seconds);

// Digit places, left to right.
enum DigitPlace { kMinuteTens, kMinuteOnes, kSecondTens, kSecondOnes };
inline constexpr int kDigitPlaces = 4;

// The digit values of a clamped time, by place.
std::array<int, kDigitPlaces> ClockDigits(ClockTime time);

// The places to redraw when `next` replaces `shown`: for a part (minutes or
// seconds) that changed, its tens place when value/10 differs and its ones
// place when value%10 differs (C++ division, so -1 gives tens 0, ones -1).
std::array<bool, kDigitPlaces> ChangedDigitPlaces(ClockTime shown, ClockTime next);

} // namespace dashview
