/*
 * Turns the grouped trips into what the list shows and what a played trip steps through. Grouping
 * runs over all entries by key alone, then the visible rows are matched back to each trip. Trips
 * and recordings are passed as indices, so a Trip is only meaningful with the same, unchanged
 * entries vector it was grouped from.
 */
#include "trip_list.h"

#include "recording_name.h"
#include "trip_grouping.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <unordered_map>

namespace dashview {
namespace {

std::string start_text(const Trip &trip, const std::string &key) {
    if (trip.startMs == 0 && trip.endMs == 0)
        return key; // no time in its name
    const std::time_t seconds = std::time_t(trip.startMs / 1000);
    std::tm tm{};
    // startMs is wall clock time read as UTC, so a local time conversion would shift it by the
    // PC's zone.
    gmtime_r(&seconds, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

} // namespace

std::vector<Trip> GroupEntryTrips(const std::vector<CGroupFile> &entries) {
    std::vector<TripInput> input;
    input.reserve(entries.size());
    // The input holds views of the keys, so the loop must take references; views into a copy would
    // dangle.
    for (const CGroupFile &e : entries)
        input.push_back({e.strKey, kUnknownLength});
    return GroupTrips(input);
}

std::vector<TripRecording> TripRecordings(const std::vector<CGroupFile> &entries, const Trip &trip,
                                          const TripRule &rule) {
    std::vector<TripRecording> recordings;
    recordings.reserve(trip.recordings.size());
    std::optional<int64_t> shownEnd; // of the last recording not inside another
    for (size_t e : trip.recordings) {
        TripRecording r;
        for (const std::string &path : entries[e].strPath)
            if (r.path.empty())
                r.path = path;
        const std::optional<int64_t> start = RecordingStartMs(entries[e].strKey);
        r.startMs = start.value_or(0);
        r.event = RecordingKind(entries[e].strKey) == kEventKind;
        // With the default rule, a recording at 0 sets shownEnd to 60000; one at 30000 is inside
        // and leaves it there, and one at 60000 is not and moves it to 120000.
        r.inside = start && shownEnd && *start < *shownEnd - rule.overlapSlackMs;
        if (start && !r.inside)
            shownEnd = *start + rule.typicalLengthMs;
        recordings.push_back(std::move(r));
    }
    return recordings;
}

std::vector<TripRow> BuildTripRows(const std::vector<CGroupFile> &entries, const std::vector<ListRow> &rows) {
    std::unordered_map<std::string, std::vector<size_t>> rowsByKey;
    for (size_t r = 0; r < rows.size(); ++r)
        rowsByKey[rows[r].entry.strKey].push_back(r);

    std::vector<TripRow> tripRows;
    const std::vector<Trip> trips = GroupEntryTrips(entries);
    for (size_t t = 0; t < trips.size(); ++t) {
        const Trip &trip = trips[t];
        TripRow row;
        row.trip = t;
        for (size_t e : trip.recordings)
            if (auto found = rowsByKey.find(entries[e].strKey); found != rowsByKey.end())
                for (size_t r : found->second)
                    if (rows[r].entry == entries[e])
                        row.rows.push_back(r);
        if (row.rows.empty())
            continue;
        // Rows were gathered oldest first; sorting the indices brings back the list's order.
        std::sort(row.rows.begin(), row.rows.end());
        row.text = start_text(trip, entries[trip.recordings.front()].strKey);
        row.startMs = trip.startMs;
        row.durationMs = trip.endMs - trip.startMs;
        tripRows.push_back(std::move(row));
    }
    // Trips without a time have start 0 and so sink below later ones; equal starts keep their
    // grouping order.
    std::stable_sort(tripRows.begin(), tripRows.end(),
                     [](const TripRow &a, const TripRow &b) { return a.startMs > b.startMs; });
    return tripRows;
}

} // namespace dashview
