/*
 * Writes a finished TripBook as text: tab-separated lines for trips and incidents, and one trip's
 * telemetry as CSV or GPX. Nothing is read or measured here. A trip holds indexes into
 * book.recordings, so the helpers look recordings up there, and the two export functions pass the
 * resulting tracks to the overloads that do the writing.
 */
#include "trip_commands.h"

#include "telemetry_export.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace telemetry_tool {
namespace {

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The trip must hold at least one recording, as front() on an empty list is undefined. The same
// goes for last_of.
const RecordingRead &first_of(const TripBook &book, const TripReport &t) {
    return book.recordings[t.trip.recordings.front()];
}

const RecordingRead &last_of(const TripBook &book, const TripReport &t) {
    return book.recordings[t.trip.recordings.back()];
}

// Each track starts at its offset from the trip's start: a recording that begins 60000 ms after
// the trip gets 60000. The tracks point at telemetry inside `book`, which must outlive them.
std::vector<TripTrack> tracks_of(const TripBook &book, const TripReport &t) {
    std::vector<TripTrack> tracks;
    for (size_t i : t.trip.recordings) {
        const RecordingRead &r = book.recordings[i];
        tracks.push_back({r.key, r.startMs - t.trip.startMs, &r.telemetry});
    }
    return tracks;
}

} // namespace

std::string WallTime(int64_t ms) {
    const std::time_t seconds = std::time_t(ms / 1000);
    std::tm tm{};
    // Negative times are refused, since the remainder below would be negative too.
    if (ms < 0 || !gmtime_r(&seconds, &tm))
        return "?";
    char text[64];
    // For 1715934621400 the whole seconds give 2024-05-17 08:30:21 and the remainder gives .400.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms % 1000));
    return text;
}

void PrintTrips(std::ostream &out, const TripBook &book) {
    for (const TripReport &t : book.trips)
        out << first_of(book, t).key << '\t' << last_of(book, t).key << '\t' << t.trip.recordings.size() << '\t'
            << fixed(double(t.trip.endMs - t.trip.startMs) / 1000, 1) << '\t' << fixed(t.route.metres, 0) << '\t'
            << fixed(t.route.topKmh, 1) << '\n';
}

void PrintIncidents(std::ostream &out, const TripBook &book) {
    struct Line {
        const dashview::Incident *incident;
        const TripReport *trip;
    };
    std::vector<Line> lines;
    for (const TripReport &t : book.trips)
        for (const dashview::Incident &i : t.incidents)
            lines.push_back({&i, &t});
    // Stable, so incidents with equal peaks stay in the order of their trips.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line &a, const Line &b) { return a.incident->peakG > b.incident->peakG; });
    // `part` counts within the trip, so it takes two steps to reach the recording: part to the
    // trip's index, then that index to book.recordings.
    for (const Line &l : lines)
        out << fixed(l.incident->peakG, 2) << '\t' << WallTime(l.incident->timeMs) << '\t'
            << book.recordings[l.trip->trip.recordings[l.incident->part]].key << '\t'
            << fixed(double(l.incident->offsetMs) / 1000, 1) << '\t' << first_of(book, *l.trip).key << '\n';
}

void WriteTripCsv(std::ostream &out, const TripBook &book, const TripReport &trip) {
    WriteTripCsv(out, tracks_of(book, trip));
}

void WriteTripGpx(std::ostream &out, const TripBook &book, const TripReport &trip) {
    WriteTripGpx(out, first_of(book, trip).key + "-" + last_of(book, trip).key, tracks_of(book, trip));
}

} // namespace telemetry_tool
