#include "trip_telemetry.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace dashview {
namespace {

struct Span {
    int64_t first = 0;
    int64_t last = -1;
    bool Holds(int64_t t) const { return t >= first && t <= last; }
};

template <class Record> Span SpanOf(const std::vector<Record> &records, int64_t startMs) {
    if (records.empty())
        return {};
    const auto [low, high] = std::minmax_element(records.begin(), records.end(),
                                                 [](const Record &a, const Record &b) { return a.timeMs < b.timeMs; });
    return {startMs + low->timeMs, startMs + high->timeMs};
}

bool Covered(const std::vector<Span> &earlier, int64_t t) {
    return std::any_of(earlier.begin(), earlier.end(), [t](const Span &s) { return s.Holds(t); });
}

// The records of every part moved onto the trip's timeline, less the moments
// an earlier part covered; in time order.
template <class Record>
std::vector<Record> Joined(const std::vector<TimelinePart> &parts, std::vector<Record> CTextData::*records) {
    std::vector<Record> out;
    std::vector<Span> earlier;
    for (const TimelinePart &part : parts) {
        if (!part.telemetry || part.startMs < 0)
            continue;
        const std::vector<Record> &own = part.telemetry->*records;
        for (const Record &record : own) {
            const int64_t t = part.startMs + record.timeMs;
            // Stamps are 32-bit; a moment past them cannot be shown anyway.
            if (t < 0 || t > std::numeric_limits<int32_t>::max() || Covered(earlier, t))
                continue;
            out.push_back(record);
            out.back().timeMs = int32_t(t);
        }
        earlier.push_back(SpanOf(own, part.startMs));
    }
    std::stable_sort(out.begin(), out.end(), [](const Record &a, const Record &b) { return a.timeMs < b.timeMs; });
    return out;
}

// One fix per trip second; an invalid one where no recording has a fix.
std::vector<CGPSData> BySecond(const std::vector<CGPSData> &fixes) {
    if (fixes.empty())
        return {};
    std::vector<CGPSData> seconds(size_t(fixes.back().timeMs / 1000) + 1);
    std::vector<bool> placed(seconds.size(), false);
    for (size_t i = 0; i < seconds.size(); ++i)
        seconds[i].timeMs = int32_t(i * 1000);
    for (const CGPSData &fix : fixes) {
        const size_t i = size_t(fix.timeMs / 1000);
        // Two fixes in one second (a recording starting mid-second): the
        // first valid one stays.
        if (!placed[i] || (!seconds[i].IsValid() && fix.IsValid())) {
            seconds[i] = fix;
            placed[i] = true;
        }
    }
    return seconds;
}

} // namespace

CTextData JoinTripTelemetry(const std::vector<TimelinePart> &parts) {
    CTextData trip;
    trip.accSamples = Joined(parts, &CTextData::accSamples);
    trip.gpsFixes = BySecond(Joined(parts, &CTextData::gpsFixes));
    return trip;
}

} // namespace dashview
