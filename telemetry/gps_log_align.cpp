/*
 * Resamples a GPS log to one fix per second of a recording, and relates the recording's positions
 * to UTC. AlignGpsLog walks the seconds and asks FixAt for each; that finds the log fixes around
 * the moment and blends them through Between. The searches are binary, so the log must already be
 * in time order, as FinishGpsLog leaves it.
 */
#include "gps_log_align.h"

#include <algorithm>
#include <cmath>

namespace dashview {
namespace {

LogFix Between(const LogFix &a, const LogFix &b, int64_t utcMs) {
    // The share of the way from a to b: with fixes at 1000 and 3000, moment 1500 gives 0.25. The
    // same fix passed twice gives 0 instead of a division by zero.
    const double t = b.utcMs == a.utcMs ? 0.0 : double(utcMs - a.utcMs) / double(b.utcMs - a.utcMs);
    LogFix fix;
    fix.utcMs = utcMs;
    fix.latitude = a.latitude + (b.latitude - a.latitude) * t;
    fix.longitude = a.longitude + (b.longitude - a.longitude) * t;
    fix.speedKmh = a.speedKmh + (b.speedKmh - a.speedKmh) * t;
    // One unknown speed makes the blend NaN; the other fix's speed is then used unblended. If both
    // are unknown it stays NaN, and FixAt reports -1.
    if (std::isnan(fix.speedKmh))
        fix.speedKmh = std::isnan(a.speedKmh) ? b.speedKmh : a.speedKmh;
    return fix;
}

CGPSData FixAt(const std::vector<LogFix> &fixes, int64_t utcMs) {
    CGPSData out;
    out.status = 'V';
    const auto after =
        std::lower_bound(fixes.begin(), fixes.end(), utcMs, [](const LogFix &f, int64_t t) { return f.utcMs < t; });
    const LogFix *a = nullptr, *b = nullptr;
    // An exact hit counts even when the fixes around it are too far apart to draw between.
    if (after != fixes.end() && after->utcMs == utcMs) {
        a = b = &*after;
    } else if (after != fixes.begin() && after != fixes.end() && after->utcMs - std::prev(after)->utcMs <= kLogGapMs) {
        a = &*std::prev(after);
        b = &*after;
    }
    if (!a)
        return out;
    const LogFix fix = Between(*a, *b, utcMs);
    out.status = 'A';
    out.latitude = fix.latitude;
    out.longitude = fix.longitude;
    out.speed = std::isfinite(fix.speedKmh) ? float(fix.speedKmh) : -1.0f;
    return out;
}

} // namespace

bool LogCovers(const GpsLog &log, int64_t fromUtcMs, int64_t toUtcMs) {
    const auto first = std::lower_bound(log.fixes.begin(), log.fixes.end(), fromUtcMs,
                                        [](const LogFix &f, int64_t t) { return f.utcMs < t; });
    return first != log.fixes.end() && first->utcMs <= toUtcMs;
}

CTextData AlignGpsLog(const GpsLog &log, int64_t utcAtStartMs, int64_t lengthMs) {
    CTextData data;
    data.gpsTime.baseMs = utcAtStartMs;
    data.gpsTime.stepMs = 1000;
    // The end is included: a length of 2500 gives fixes at 0, 1000 and 2000, and a zero or
    // negative length still gives one.
    for (int64_t ms = 0; ms <= std::max<int64_t>(lengthMs, 0); ms += 1000) {
        CGPSData fix = FixAt(log.fixes, utcAtStartMs + ms);
        fix.timeMs = int32_t(ms);
        data.gpsFixes.push_back(fix);
    }
    return data;
}

std::optional<int64_t> GpsUtcAtStart(const CTextData &telemetry) {
    for (size_t i = 0; i < telemetry.gpsFixes.size(); ++i) {
        const CGPSData &fix = telemetry.gpsFixes[i];
        const int64_t second = int64_t(i) * 1000;
        // Taking the fix's own second off its moment leaves the moment of position 0: fix 3
        // stamped 3200 gives the base plus 200.
        if (fix.IsValid() && std::abs(fix.timeMs - second) < 500)
            return telemetry.gpsTime.baseMs + fix.timeMs - second;
    }
    return std::nullopt;
}

} // namespace dashview
