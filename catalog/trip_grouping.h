// Trips: the recordings of one drive (or one stay parked) that the camera
// cut into pieces of about a minute, joined again by their names and lengths.
//
// The rule. A recording starts at the time in its name and lasts its length
// when known (the movie's duration), else TripRule::typicalLengthMs. They are
// taken in the order of their start (events after the others at the same
// second). Driving (NF), parked (PK) and any other kind chain apart: the next
// recording of a kind joins the open trip of that kind when it starts between
// overlapSlackMs before and joinToleranceMs after the end of the trip's last
// recording of that kind or of the event that carried the trip on. Any other
// start cuts the trip: a gap, or an overlap (two recordings of one moment, or
// the camera's clock set back). Names count whole seconds, so a start up to
// one second early is no overlap. Cutting too often only splits a drive;
// joining wrongly would play two drives as one.
//
// Event recordings (EV) are moved out of the drive by the camera and go back
// into it: one that starts while a trip runs is placed in that trip without
// cutting it; one that starts where a trip's chain ends carries it on (it
// took the place of a driving recording). An event near no trip is a trip of
// its own, which a driving or parked recording starting at its end carries on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dashview {

inline constexpr int64_t kUnknownLength = -1;
// A longer length is a damaged index, and counts as unknown.
inline constexpr int64_t kLongestLengthMs = 24 * 3600 * 1000;

struct TripInput {
    std::string_view name; // the recording's key or any of its file names
    int64_t lengthMs = kUnknownLength;
};

struct TripRule {
    int64_t typicalLengthMs = 60'000; // the camera's recording length
    int64_t joinToleranceMs = 3'000;  // the camera closing one file and opening the next
    int64_t overlapSlackMs = 1'000;   // names in whole seconds
};

struct Trip {
    std::vector<size_t> recordings; // indices into the input, by start time
    std::string kind;               // of its driving or parked recordings; "EV" for events alone
    int64_t startMs = 0;            // wall clock as if UTC, from the first name
    int64_t endMs = 0;              // the latest end of its recordings
};

// Trips oldest first. Recordings whose names carry no valid time are trips of
// their own, after all others, in input order (start and end 0).
std::vector<Trip> GroupTrips(const std::vector<TripInput> &recordings, const TripRule &rule = {});

} // namespace dashview
