// What --trips, --trip and --incidents write, tab-separated for scripts.
#pragma once

#include "trip_report.h"

#include <ostream>

namespace telemetry_tool {

// One line per trip, oldest first: first and last recording's names, number
// of recordings, length in seconds, distance in metres, top speed in km/h.
void PrintTrips(std::ostream &out, const TripBook &book);

// Every incident of every trip, highest peak first: peak in g, the moment
// (the camera's clock), the recording, seconds into it, the trip's first
// recording.
void PrintIncidents(std::ostream &out, const TripBook &book);

// The whole trip's telemetry as CSV or GPX (the track named "FIRST-LAST").
void WriteTripCsv(std::ostream &out, const TripBook &book, const TripReport &trip);
void WriteTripGpx(std::ostream &out, const TripBook &book, const TripReport &trip);

// "2024-05-17 08:30:21.400" for wall-clock milliseconds read as if UTC.
std::string WallTime(int64_t ms);

} // namespace telemetry_tool
