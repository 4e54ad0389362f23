// The telemetry of a recording as readable text, CSV or GPX 1.1; shared by
// dashview-telemetry and the programs that save a recording's telemetry.
#pragma once

#include "text_data.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace telemetry_tool {

void WriteText(std::ostream &out, const std::string &name, const dashview::CTextData &data);
// One row per record, in file order within each kind: all samples, then all
// fixes; the columns of the other kind are left empty.
void WriteCsv(std::ostream &out, const dashview::CTextData &data);
// One track named `name` of the valid fixes, each with its UTC time as the
// fix itself stamped it; the time after the first fix and the speed go into
// extensions, since GPX 1.1 has no element for either.
void WriteGpx(std::ostream &out, const std::string &name, const dashview::CTextData &data);

// One recording of a trip: its name, where it starts in the trip, and its
// telemetry.
struct TripTrack {
    std::string name;
    int64_t offsetMs = 0;
    const dashview::CTextData *data = nullptr;
};

// The rows of WriteCsv behind two more columns: the recording and the time
// in the trip (its offset plus the record's time).
void WriteTripCsv(std::ostream &out, const std::vector<TripTrack> &tracks);
// One track named `name`, one segment per recording (named in its
// extensions), each as WriteGpx writes its points.
void WriteTripGpx(std::ostream &out, const std::string &name, const std::vector<TripTrack> &tracks);

// The name a recording's track goes by: its file name without the folders
// (of a PC path or a card path alike) and without ".mp4".
std::string TrackName(const std::string &recordingPath);

// "2024-05-17T08:30:04.250Z" for milliseconds since 1970 (UTC); empty for a
// time before 1970 or after 9999, which no fix can carry.
std::string UtcTime(int64_t msSince1970);

// Text escaped for XML character data and attribute values; characters XML
// 1.0 cannot carry become U+FFFD.
std::string XmlEscape(const std::string &text);

} // namespace telemetry_tool
