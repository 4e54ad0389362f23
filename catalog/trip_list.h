// The recordings list by trips: each trip a row that opens to the list's
// own per-recording rows (BuildListRows), whose filter it keeps. The list is
// made without reading a file, so lengths are the typical one; the
// distance and top speed come later, from the telemetry.
#pragma once

#include "catalog_list.h"
#include "group_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dashview {

struct TripRow {
    std::string text;         // its start by the camera's clock, "2024-05-17 08:30:00"
    int64_t startMs = 0;      // wall clock as if UTC
    int64_t durationMs = 0;   // first start to last end
    std::vector<size_t> rows; // into the list rows, in their order
};

// Trips are grouped over all `entries`, so a filter that hides the event
// recordings does not cut the drives they were taken from; a trip is shown
// when one of its recordings is among `rows`, and opens to those. Newest
// first, as the list.
std::vector<TripRow> BuildTripRows(const std::vector<CGroupFile> &entries, const std::vector<ListRow> &rows);

} // namespace dashview
