// A range marked on the window's timeline (a recording's, or a trip's made
// of several) turned into what an export asks for: the recording the range
// starts in and seconds from its start. Plain arithmetic, apart from the
// window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dashview {

struct TimelineSlot {
    std::string key;      // "20240517_083016_NF"
    int64_t startMs = -1; // where it starts on the timeline; -1 not known yet
};

struct ExportMoment {
    std::string key;
    int64_t fromMs = 0, toMs = 0; // from the start of `key`; the range may run on past its end
};

// In and out points on the timeline, in either order. None when the range
// is empty or no slot with a known start holds the earlier point.
std::optional<ExportMoment> RangeOnTimeline(const std::vector<TimelineSlot> &slots, int64_t aMs, int64_t bMs);

struct TimelineSpan {
    int64_t inMs = 0, outMs = 0;
};

// `spanMs` centred on `atMs`, moved (not cut) to stay inside [0, durationMs]
// when the timeline is long enough; a shorter timeline gives all of it.
TimelineSpan AroundMoment(int64_t atMs, int64_t durationMs, int64_t spanMs = 20000);

// "20240517_083016_NF_1.5-21.5s", the package's proposed folder name.
std::string PackageName(const ExportMoment &moment);

} // namespace dashview
