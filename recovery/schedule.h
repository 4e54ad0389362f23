// The order in which the muxer interleaved the tracks' samples: by decoding
// time, the lower track first at equal times, as the reference shows it.
#pragma once

#include "reference.h"

#include <cstdint>
#include <vector>

namespace dashview::recovery {

class Schedule {
public:
    explicit Schedule(const Reference &reference);

    // The track of the sample that follows when each track has `counts`
    // samples before it.
    int next(const std::vector<int64_t> &counts) const;

    // How many samples of every track lie before sample `index` of `track`.
    std::vector<int64_t> counts_before(int track, int64_t index) const;

    // Whether timing alone explains the reference's file order; when it does
    // not, the reference's own order is followed as far as it goes.
    bool timed() const { return timed_; }

private:
    long double time(int track, int64_t index) const;

    const Reference &ref_;
    bool timed_ = true;
};

} // namespace dashview::recovery
