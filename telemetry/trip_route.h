// How far a trip went and how fast, from the GPS fixes of its recordings.
//
// Distance: great-circle (haversine) metres between consecutive valid fixes
// in time order, recording after recording; a moment met twice (an event
// recording repeats part of the drive it was cut from) counts once. A fix the car could not have reached from the
// last one taken (faster than kMaxPlausibleKmh, or out of the world's range)
// is a receiver's jump and is passed over; when the next fix agrees with it
// rather than with the last one taken, it was the last one that jumped and
// the route goes on from there. The top speed is the receiver's own speed of
// the fixes taken, under the same limit.
#pragma once

#include "incidents.h"

#include <vector>

namespace dashview {

inline constexpr double kMaxPlausibleKmh = 300;

struct TripRoute {
    double metres = 0;
    double topKmh = 0;
    int fixes = 0; // valid fixes taken
};

TripRoute MeasureRoute(const std::vector<TripPart> &parts);

double HaversineMetres(double lat1, double lon1, double lat2, double lon2);

// A fix that places the car: valid, finite, on the globe.
bool IsMappableFix(const CGPSData &fix);

} // namespace dashview
