/*
 * Sorts the timed recordings by start and feeds them one by one to a Grouper, which holds the
 * result and a short list of trips that can still grow. A recording joins one of those or opens a
 * new trip, displacing the open trip of its kind. The sort is a precondition, since joins compare
 * a start only with stored ends. Kinds are views into the caller's names until a Trip copies them.
 */
#include "trip_grouping.h"

#include "recording_name.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace dashview {
namespace {

// Halved so that adding the tolerance or taking off the slack cannot overflow.
constexpr int64_t kNever = std::numeric_limits<int64_t>::min() / 2;

struct Timed {
    int64_t start;
    int64_t end;
    size_t index;
    std::string_view kind;
    bool event;
};

// A trip that later recordings may still join.
struct OpenTrip {
    size_t trip;           // into the result
    std::string_view kind; // kEventKind while it holds events only
    int64_t kindEnd;       // end of its last recording of its own kind
    int64_t chainEnd;      // end of the last recording that carried it on
};

class Grouper {
public:
    explicit Grouper(const TripRule &rule) : rule_(rule) {}

    void Add(const Timed &r) {
        if (r.event)
            AddEvent(r);
        else
            AddOwnKind(r);
    }

    std::vector<Trip> Take() { return std::move(trips_); }

private:
    // With the default rule and an end of 60000, starts from 59000 to 63000 join, both limits
    // included.
    bool Joins(int64_t start, int64_t end) const {
        return start >= end - rule_.overlapSlackMs && start <= end + rule_.joinToleranceMs;
    }

    void Put(OpenTrip &open, const Timed &r, bool carriesOn) {
        Trip &trip = trips_[open.trip];
        trip.recordings.push_back(r.index);
        trip.endMs = std::max(trip.endMs, r.end);
        if (carriesOn)
            open.chainEnd = r.end;
    }

    void Open(const Timed &r, std::string_view kind) {
        // The displaced trip stays in trips_, but nothing can join it any more.
        std::erase_if(open_, [&](const OpenTrip &o) { return o.kind == kind; });
        trips_.push_back({{r.index}, std::string(kind), r.start, r.end});
        open_.push_back({trips_.size() - 1, kind, r.event ? kNever : r.end, r.end});
    }

    // A trip still running is preferred to one that merely ends here. With a chain end of 60000,
    // an event at 30000 goes inside and leaves the chain alone; a one-minute event at 60000 moves
    // the chain end to 120000.
    void AddEvent(const Timed &r) {
        for (OpenTrip &o : open_)
            if (r.start < o.chainEnd - rule_.overlapSlackMs) // the trip still runs when the event starts
                return Put(o, r, false);
        for (OpenTrip &o : open_)
            if (Joins(r.start, o.chainEnd))
                return Put(o, r, true);
        Open(r, kEventKind);
    }

    void AddOwnKind(const Timed &r) {
        // An event that carried the trip on moved only chainEnd, so a recording may follow either
        // that event or the last one of its own kind.
        for (OpenTrip &o : open_)
            if (o.kind == r.kind && (Joins(r.start, o.kindEnd) || Joins(r.start, o.chainEnd))) {
                Put(o, r, true);
                o.kindEnd = r.end;
                return;
            }
        auto events = std::find_if(open_.begin(), open_.end(), [&](const OpenTrip &o) {
            return o.kind == kEventKind && Joins(r.start, o.chainEnd);
        });
        if (events != open_.end()) {
            // Events that began the drive: their trip becomes the drive's.
            const size_t trip = events->trip;
            // Erasing invalidates `events`, so the trip is found again by its index in trips_.
            // Without the erase, two open trips would share a kind.
            std::erase_if(open_, [&](const OpenTrip &o) { return o.kind == r.kind; });
            OpenTrip &o = *std::find_if(open_.begin(), open_.end(), [&](const OpenTrip &x) { return x.trip == trip; });
            o.kind = r.kind;
            trips_[trip].kind = std::string(r.kind);
            Put(o, r, true);
            o.kindEnd = r.end;
            return;
        }
        Open(r, r.kind);
    }

    const TripRule &rule_;
    std::vector<Trip> trips_;
    std::vector<OpenTrip> open_; // one per kind at most
};

} // namespace

std::vector<Trip> GroupTrips(const std::vector<TripInput> &recordings, const TripRule &rule) {
    std::vector<Timed> timed;
    std::vector<size_t> untimed;
    timed.reserve(recordings.size());
    for (size_t i = 0; i < recordings.size(); ++i) {
        const std::optional<int64_t> start = RecordingStartMs(recordings[i].name);
        const std::string_view kind = RecordingKind(recordings[i].name);
        if (!start || kind.empty()) {
            untimed.push_back(i);
            continue;
        }
        const int64_t given = recordings[i].lengthMs;
        const int64_t length = given >= 0 && given <= kLongestLengthMs ? given : rule.typicalLengthMs;
        timed.push_back({*start, *start + length, i, kind, kind == kEventKind});
    }
    // At equal starts the event sorts last, so the drive is already open to take it in. The index
    // settles what remains, as std::sort is not stable.
    std::sort(timed.begin(), timed.end(), [](const Timed &a, const Timed &b) {
        if (a.start != b.start)
            return a.start < b.start;
        if (a.event != b.event)
            return b.event;
        return a.index < b.index;
    });

    Grouper grouper(rule);
    for (const Timed &r : timed)
        grouper.Add(r);
    std::vector<Trip> trips = grouper.Take();
    for (size_t i : untimed)
        trips.push_back({{i}, std::string(RecordingKind(recordings[i].name)), 0, 0});
    return trips;
}

} // namespace dashview
