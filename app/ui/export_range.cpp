#include "export_range.h"

#include <algorithm>
#include <cstdio>

namespace dashview {
namespace {

std::string SecondsToken(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(ms) / 1000);
    std::string s = text;
    if (s.ends_with(".0"))
        s.resize(s.size() - 2);
    return s;
}

} // namespace

std::optional<ExportMoment> RangeOnTimeline(const std::vector<TimelineSlot> &slots, int64_t aMs, int64_t bMs) {
    const int64_t in = std::min(aMs, bMs), out = std::max(aMs, bMs);
    if (in < 0 || out <= in)
        return std::nullopt;
    // The last slot starting at or before the in point holds it: slots are
    // in timeline order, and a later one may not know its start yet.
    const TimelineSlot *holder = nullptr;
    for (const TimelineSlot &s : slots)
        if (s.startMs >= 0 && s.startMs <= in && (!holder || s.startMs >= holder->startMs))
            holder = &s;
    if (!holder)
        return std::nullopt;
    return ExportMoment{holder->key, in - holder->startMs, out - holder->startMs};
}

TimelineSpan AroundMoment(int64_t atMs, int64_t durationMs, int64_t spanMs) {
    if (durationMs <= spanMs)
        return {0, std::max<int64_t>(0, durationMs)};
    const int64_t in = std::clamp<int64_t>(atMs - spanMs / 2, 0, durationMs - spanMs);
    return {in, in + spanMs};
}

std::string PackageName(const ExportMoment &moment) {
    return moment.key + "_" + SecondsToken(moment.fromMs) + "-" + SecondsToken(moment.toMs) + "s";
}

} // namespace dashview
