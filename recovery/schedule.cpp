/*
 * Replays the order of samples in the file from how many samples each track has had. The
 * constructor runs the reference's recorded order through next() and clears timed_ at the first
 * disagreement. From then on next() follows the recorded order and returns to times once that runs
 * out. The reference is held, not copied, so it must outlive the schedule.
 */
#include "schedule.h"

#include <cmath>

namespace dashview::recovery {

Schedule::Schedule(const Reference &reference) : ref_(reference) {
    std::vector<int64_t> counts(ref_.tracks.size(), 0);
    for (int track : ref_.file_order) {
        // timed_ is still true here, so next() answers from times alone.
        if (next(counts) != track) {
            timed_ = false;
            break;
        }
        ++counts[size_t(track)];
    }
}

long double Schedule::time(int track, int64_t index) const {
    const ReferenceTrack &t = ref_.tracks[size_t(track)];
    return (long double)(t.first_dts + index * t.step) * t.time_base.num / t.time_base.den;
}

int Schedule::next(const std::vector<int64_t> &counts) const {
    if (!timed_) {
        // The counts add up to the position in the file order: {3, 2} asks for entry 5.
        int64_t k = 0;
        for (int64_t c : counts)
            k += c;
        if (k < int64_t(ref_.file_order.size()))
            return ref_.file_order[size_t(k)];
    }
    int best = 0;
    // The strict comparison leaves equal times to the lower track.
    for (int t = 1; t < int(counts.size()); ++t)
        if (time(t, counts[size_t(t)]) < time(best, counts[size_t(best)]))
            best = t;
    return best;
}

std::vector<int64_t> Schedule::counts_before(int track, int64_t index) const {
    std::vector<int64_t> counts(ref_.tracks.size(), 0);
    const long double at = time(track, index);
    for (int u = 0; u < int(counts.size()); ++u) {
        if (u == track) {
            counts[size_t(u)] = index;
            continue;
        }
        const ReferenceTrack &t = ref_.tracks[size_t(u)];
        long double per = (long double)t.step * t.time_base.num / t.time_base.den;
        // An estimate that the loops below correct for rounding and ties. With samples every 0.5 s
        // from 0 and `at` 1.0, it gives 2; a lower track's sample at 1.0 also comes first, making
        // 3. The step must be positive.
        int64_t k = std::max<int64_t>(0, int64_t(std::ceil((at - time(u, 0)) / per)));
        while (k > 0 && time(u, k - 1) >= at && !(time(u, k - 1) == at && u < track))
            --k;
        while (time(u, k) < at || (time(u, k) == at && u < track))
            ++k;
        counts[size_t(u)] = k;
    }
    return counts;
}

} // namespace dashview::recovery
