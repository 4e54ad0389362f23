// The car data of a range, as the trip's GPX and CSV writers write it: each
// piece's records from its in to its out point, timed from the range's start.
#pragma once

#include "file_ops.h"
#include "range_plan.h"

#include <ostream>
#include <string>
#include <vector>

namespace dashview::evidence {

struct RangeTelemetryFiles {
    std::string csv, gpx; // where to write them
};

// Writes both files; throws std::runtime_error naming the file that could
// not be written. A recording whose car data cannot be read adds no rows.
void WriteRangeTelemetry(const FileOps &ops, const std::vector<SourceRecording> &trip, const RangePlan &plan,
                         const std::string &trackName, const RangeTelemetryFiles &files);

} // namespace dashview::evidence
