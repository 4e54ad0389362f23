/*
 * Builds a TripBook from a list of channel files. ReadTrips sorts and groups the paths into
 * recordings, reads each one's length and telemetry once, and then lets GroupTrips divide them
 * into trips. Each trip is measured through PartsOf, which points at the telemetry already in the
 * book instead of copying it. TripHolding searches the finished book by name.
 */
#include "trip_report.h"

#include "group_file.h"
#include "recording_name.h"
#include "telemetry.h"

#include <algorithm>

namespace telemetry_tool {
namespace {

// Each failure leaves a usable default: start 0 for a key without a time, kUnknownLength when the
// length cannot be read, and an empty path when the slot has no file.
RecordingRead read_recording(const dashview::CGroupFile &slot, const dashview::FileOps &ops) {
    RecordingRead r;
    r.key = slot.strKey;
    r.startMs = dashview::RecordingStartMs(r.key).value_or(0);
    const auto path = std::find_if(slot.strPath.begin(), slot.strPath.end(), [](auto &p) { return !p.empty(); });
    if (path == slot.strPath.end())
        return r;
    r.path = *path;
    int64_t length = 0;
    if (dashview::ReadRecordingLength(ops, r.path.c_str(), length) >= 0)
        r.lengthMs = length;
    // Records read before damage are kept, as the viewer keeps them.
    dashview::ExtractTelemetry(ops, r.path.c_str(), r.telemetry);
    return r;
}

} // namespace

// The parts point into book.recordings, so they are valid only while that vector neither grows nor
// goes away.
std::vector<dashview::TripPart> PartsOf(const TripBook &book, const dashview::Trip &trip) {
    std::vector<dashview::TripPart> parts;
    for (size_t i : trip.recordings)
        parts.push_back({book.recordings[i].startMs, &book.recordings[i].telemetry});
    return parts;
}

TripBook ReadTrips(const std::vector<std::string> &paths, const dashview::FileOps &ops, double incidentG) {
    std::vector<std::string> sorted = paths;
    dashview::SortPaths(sorted);
    TripBook book;
    for (const dashview::CGroupFile &slot : dashview::GroupPaths(sorted))
        book.recordings.push_back(read_recording(slot, ops));

    // Same order and count as book.recordings, so that the indexes in each trip fit both lists.
    std::vector<dashview::TripInput> input;
    for (const RecordingRead &r : book.recordings)
        input.push_back({r.key, r.lengthMs});
    for (dashview::Trip &trip : dashview::GroupTrips(input)) {
        TripReport report;
        const std::vector<dashview::TripPart> parts = PartsOf(book, trip);
        report.route = dashview::MeasureRoute(parts);
        report.incidents = dashview::FindIncidents(parts, incidentG);
        // Moved only after PartsOf has read the trip's recordings, because the move may leave them
        // empty.
        report.trip = std::move(trip);
        book.trips.push_back(std::move(report));
    }
    return book;
}

const TripReport *TripHolding(const TripBook &book, const std::string &name) {
    // Folder, extension and whatever follows the key are cut off, so a channel file's path finds
    // the same trip as the bare key. A shorter name is compared whole and must equal a key.
    const std::string key(dashview::StemOf(name).substr(0, dashview::kKeyLength));
    for (const TripReport &report : book.trips)
        for (size_t i : report.trip.recordings)
            if (book.recordings[i].key == key)
                return &report;
    return nullptr;
}

} // namespace telemetry_tool
