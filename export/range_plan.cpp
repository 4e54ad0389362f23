/*
 * Turns a time range into pieces of recordings by walking the trip forward from the named one. A
 * cursor, in the named recording's time, marks how far the range is dealt with; each recording may
 * contribute only what lies between the cursor and the range's end. Whatever yields no picture
 * becomes a note, timed from the range's start.
 */
#include "range_plan.h"

#include "trip_grouping.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace dashview::evidence {

std::string Seconds(int64_t ms) {
    char text[48];
    std::snprintf(text, sizeof text, "%.3f", double(ms) / 1000);
    std::string s = text;
    // 12500 gives "12.500" and then "12.5"; 12000 gives "12." and then "12". The three decimals
    // are always printed, so the zeros of a whole number such as 100 are protected by the point.
    s.erase(s.find_last_not_of('0') + 1);
    if (s.ends_with('.'))
        s.pop_back();
    return s + " s";
}

RangePlan PlanRange(const std::vector<SourceRecording> &trip, size_t named, int64_t fromMs, int64_t toMs) {
    if (named >= trip.size())
        throw std::invalid_argument("the recording is not in its trip");
    if (fromMs < 0)
        throw std::invalid_argument("the range cannot start before the recording");
    if (toMs <= fromMs)
        throw std::invalid_argument("the range ends before it starts (--to must be after --from)");
    const SourceRecording &first = trip[named];
    // An unknown length is negative and skips this check.
    if (first.lengthMs >= 0 && fromMs >= first.lengthMs)
        throw std::invalid_argument("--from is past the end of " + first.key + ", which lasts " +
                                    Seconds(first.lengthMs));

    RangePlan plan;
    int64_t cursor = fromMs; // covered up to here, in the named recording's time
    for (size_t i = named; i < trip.size() && cursor < toMs; ++i) {
        const SourceRecording &r = trip[i];
        const int64_t rel = r.startMs - first.startMs;
        // One whose length cannot be read lasts until the next one starts.
        int64_t length = r.lengthMs;
        if (length < 0)
            length = i + 1 < trip.size() ? std::max<int64_t>(0, trip[i + 1].startMs - r.startMs)
                                         : TripRule{}.typicalLengthMs;
        if (i > named && rel + length <= cursor)
            continue;
        // The next recording may start after the range ends, so the gap is cut at toMs.
        if (rel > cursor)
            plan.notes.push_back("no recording from " + Seconds(cursor - fromMs) + " to " +
                                 Seconds(std::min(rel, toMs) - fromMs) + " of the range");
        // Example: a range of 50000 to 70000, a first recording of 60000 ms and a second starting
        // at 58000. The first gives 50000 to 60000. For the second, rel is 58000 and begin is
        // 60000, so its piece runs from 2000 to 12000 in its own time, at 10000 in the range.
        const int64_t begin = std::max(cursor, rel);
        const int64_t end = std::min(toMs, rel + length);
        if (begin >= end)
            continue;
        if (r.lengthMs < 0)
            plan.notes.push_back(r.key + " left out (" + Seconds(begin - fromMs) + " to " + Seconds(end - fromMs) +
                                 " of the range): its index cannot be read, the recording is damaged or was cut");
        else
            plan.pieces.push_back({i, begin - rel, end - rel, begin - fromMs});
        // Moves on past a damaged recording too, so its time is not reported again as a gap.
        cursor = end;
    }
    if (cursor < toMs)
        plan.notes.push_back("the trip ends " + Seconds(cursor - fromMs) + " into the range, before its end at " +
                             Seconds(toMs - fromMs));
    return plan;
}

} // namespace dashview::evidence
