#include "trip_telemetry.h"

#include <algorithm>
#include <utility>

namespace dashview {
namespace {

// The records of every part moved onto the trip's timeline, less the moments
// an earlier part covered; in time order.
template <class Record>
std::vector<Record> Joined(const std::vector<TimelinePart> &parts, std::vector<Record> CTextData::*records) {
    std::vector<Record> out;
    std::vector<bool> covered(size_t(kLongestTripMs / 1000) + 1, false); // by earlier parts
    for (const TimelinePart &part : parts) {
        if (!part.telemetry || part.startMs < 0)
            continue;
        std::vector<size_t> own;
        for (const Record &record : part.telemetry->*records) {
            const int64_t t = part.startMs + record.timeMs;
            if (t < 0 || t > kLongestTripMs || covered[size_t(t / 1000)])
                continue;
            out.push_back(record);
            out.back().timeMs = int32_t(t);
            own.push_back(size_t(t / 1000));
        }
        for (size_t second : own)
            covered[second] = true;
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
