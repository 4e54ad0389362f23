// A trip's telemetry on one timeline: the recordings' records joined, each
// recording's stamps moved by where it starts on the trip's timeline, so the
// views show a trip as they show one recording.
//
// The views look a fix up by its second (fix i belongs to second i), so the
// joined fixes are placed by the trip second they fall in; a second no
// recording has a fix for holds an invalid one. A moment met twice (an event
// recording repeating part of the drive it was cut from) is taken from the
// recording that covered it first, in the order given: a sample or fix in a
// trip second where an earlier recording has records of that kind is left
// out. Seconds, not spans: one damaged stamp must not hide the rest of a trip.
#pragma once

#include "text_data.h"

#include <cstdint>
#include <vector>

namespace dashview {

// A stamp further into the trip than this is a damaged record, left out: the
// fixes are kept one a second, and a day of them is plenty.
inline constexpr int64_t kLongestTripMs = 24 * 3600 * 1000;

struct TimelinePart {
    int64_t startMs = -1;                 // on the trip's timeline; negative: unknown, left out
    const CTextData *telemetry = nullptr; // null when it could not be read
};

CTextData JoinTripTelemetry(const std::vector<TimelinePart> &parts);

} // namespace dashview
