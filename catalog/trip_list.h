// The recordings list by trips: each trip a row that opens to the list's
// own per-recording rows (BuildListRows), whose filter it keeps. The list is
// made without reading a file, so lengths are the typical one; the
// distance and top speed come later, from the telemetry.
#pragma once

#include "catalog_list.h"
#include "group_file.h"
#include "trip_grouping.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dashview {

struct TripRow {
    std::string text;         // its start by the camera's clock, "2024-05-17 08:30:00"
    int64_t startMs = 0;      // wall clock as if UTC
    int64_t durationMs = 0;   // first start to last end
    std::vector<size_t> rows; // into the list rows, in their order
    size_t trip = 0;          // into GroupEntryTrips(entries)
};

// The trips of all `entries` by their names alone (no file is read, so every
// length is the typical one), oldest first; their recordings index `entries`.
std::vector<Trip> GroupEntryTrips(const std::vector<CGroupFile> &entries);

// A recording of a trip: its first channel file and its start by its name
// (wall clock as if UTC; 0 for a name without a time). An event recording
// that starts inside the recording before it holds a moment the trip shows
// already: it is marked `inside`, and a trip played passes it by.
struct TripRecording {
    std::string path;
    int64_t startMs = 0;
    bool inside = false;
    bool event = false; // an event recording
};
std::vector<TripRecording> TripRecordings(const std::vector<CGroupFile> &entries, const Trip &trip,
                                          const TripRule &rule = {});

// Trips are grouped over all `entries`, so a filter that hides the event
// recordings does not cut the drives they were taken from; a trip is shown
// when one of its recordings is among `rows`, and opens to those. Newest
// first, as the list.
std::vector<TripRow> BuildTripRows(const std::vector<CGroupFile> &entries, const std::vector<ListRow> &rows);

} // namespace dashview
