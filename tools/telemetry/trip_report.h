// A source's recordings read once (length and telemetry) and grouped into
// trips with their distance, top speed and incidents: what --trips,
// --trip and --incidents print.
#pragma once

#include "file_ops.h"
#include "incidents.h"
#include "text_data.h"
#include "trip_grouping.h"
#include "trip_route.h"

#include <string>
#include <vector>

namespace telemetry_tool {

struct RecordingRead {
    std::string key;  // "20240517_083016_NF"
    std::string path; // the channel file read (the first there is)
    int64_t startMs = 0;
    int64_t lengthMs = dashview::kUnknownLength;
    dashview::CTextData telemetry; // what could be read; empty when damaged
};

struct TripReport {
    dashview::Trip trip; // its recordings index TripBook::recordings
    dashview::TripRoute route;
    std::vector<dashview::Incident> incidents; // `part` counts along trip.recordings
};

struct TripBook {
    std::vector<RecordingRead> recordings;
    std::vector<TripReport> trips; // oldest first
};

// Reads every recording among `paths` (channel files, as the source lists
// them) through ops. A recording that cannot be read keeps its place with
// the typical length and no telemetry; it never stops the rest.
TripBook ReadTrips(const std::vector<std::string> &paths, const dashview::FileOps &ops,
                   double incidentG = dashview::kDefaultIncidentG);

// The trip holding the recording called `name` (its key, or any of its file
// names or paths), or null.
const TripReport *TripHolding(const TripBook &book, const std::string &name);

// The trip's recordings as TripPart, in its order.
std::vector<dashview::TripPart> PartsOf(const TripBook &book, const dashview::Trip &trip);

} // namespace telemetry_tool
