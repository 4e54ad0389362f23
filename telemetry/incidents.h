// Incidents: the moments a trip's G sensor reads a jolt (harsh braking,
// swerving, an impact).
//
// The camera's tilt and gravity are taken out first: the trip's resting
// reading is the median of each axis over all its samples (whatever the
// mounting; a car cruises or stands still most of a trip). A jolt is a sample
// whose difference from that reading reaches the threshold; samples over it
// less than kIncidentMergeMs apart are one incident, at its peak.
//
// The default threshold, 0.4 g: braking from 50 km/h to a stop in 3.5 s.
// Ordinary driving stays under 0.3 g; insurers' telematics call 0.4 to
// 0.5 g harsh braking.
#pragma once

#include "text_data.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dashview {

inline constexpr double kDefaultIncidentG = 0.4;
inline constexpr int64_t kIncidentMergeMs = 2000;

struct Incident {
    size_t part = 0;      // the recording of the trip it happened in
    int32_t offsetMs = 0; // into that recording
    int64_t timeMs = 0;   // wall clock as if UTC
    double peakG = 0;
};

// One recording of a trip, in time order.
struct TripPart {
    int64_t startMs = 0;                  // wall clock as if UTC, from its name
    const CTextData *telemetry = nullptr; // null when it could not be read
};

// The incidents of a trip, highest peak first (equal peaks: earlier first).
std::vector<Incident> FindIncidents(const std::vector<TripPart> &parts, double thresholdG = kDefaultIncidentG);

} // namespace dashview
