/*
 * Finds the jolts of a trip in one pass over pooled samples. The median of each axis gives one
 * resting reading for all parts; samples far enough from it are gathered on the trip's clock,
 * merged into incidents by their spacing, and finally ordered by peak. Parts without telemetry and
 * samples with a non-finite axis are skipped both for the resting reading and for the jolts.
 */
#include "incidents.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace dashview {
namespace {

using Axes = std::array<double, 3>;

Axes axes_of(const CAccData &a) {
    return {a.accX, a.accY, a.accZ};
}

// A NaN would break the ordering nth_element relies on, so such samples must not reach median().
bool finite(const Axes &a) {
    return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]);
}

// Reorders the caller's values. An even count gives the upper of the two middle values, so 1, 2,
// 3, 4 gives 3; an empty list gives 0.
double median(std::vector<double> &values) {
    if (values.empty())
        return 0;
    auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

Axes resting_reading(const std::vector<TripPart> &parts) {
    std::array<std::vector<double>, 3> values;
    for (const TripPart &part : parts)
        if (part.telemetry)
            for (const CAccData &sample : part.telemetry->accSamples)
                if (const Axes a = axes_of(sample); finite(a))
                    for (size_t k = 0; k < 3; ++k)
                        values[k].push_back(a[k]);
    return {median(values[0]), median(values[1]), median(values[2])};
}

// The length of the difference, whatever its direction: at rest (0, 0, 1), a sample of (0.3, 0.4,
// 1) is a jolt of 0.5 g.
double jolt(const Axes &a, const Axes &rest) {
    return std::hypot(a[0] - rest[0], a[1] - rest[1], a[2] - rest[2]);
}

// Every sample over the threshold, in time order.
std::vector<Incident> samples_over(const std::vector<TripPart> &parts, const Axes &rest, double thresholdG) {
    std::vector<Incident> over;
    for (size_t p = 0; p < parts.size(); ++p) {
        if (!parts[p].telemetry)
            continue;
        for (const CAccData &sample : parts[p].telemetry->accSamples) {
            const Axes a = axes_of(sample);
            if (!finite(a))
                continue;
            if (const double g = jolt(a, rest); g >= thresholdG)
                over.push_back({p, sample.timeMs, parts[p].startMs + sample.timeMs, g});
        }
    }
    // The merging in FindIncidents compares each sample with the one before, so samples from all
    // parts must be in one time order.
    std::stable_sort(over.begin(), over.end(),
                     [](const Incident &a, const Incident &b) { return a.timeMs < b.timeMs; });
    return over;
}

} // namespace

std::vector<Incident> FindIncidents(const std::vector<TripPart> &parts, double thresholdG) {
    const std::vector<Incident> over = samples_over(parts, resting_reading(parts), thresholdG);
    std::vector<Incident> incidents;
    int64_t lastOver = 0;
    for (const Incident &sample : over) {
        // The gap is counted from the last sample over the threshold, not from the peak. Samples
        // at 0, 1500 and 3000 ms are one incident, though the ends are 3 s apart; one at 5000 ms
        // starts another.
        if (incidents.empty() || sample.timeMs - lastOver >= kIncidentMergeMs)
            incidents.push_back(sample);
        else if (sample.peakG > incidents.back().peakG)
            incidents.back() = sample;
        // Moved on for samples below the peak as well, since they also prolong the incident.
        lastOver = sample.timeMs;
    }
    std::stable_sort(incidents.begin(), incidents.end(),
                     [](const Incident &a, const Incident &b) { return a.peakG > b.peakG; });
    return incidents;
}

} // namespace dashview
