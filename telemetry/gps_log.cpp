/*
 * Picks the reader for a log by its first visible character, and puts the fixes a reader has
 * collected into their final form. The order of the finishing steps matters: sorting brings equal
 * moments together, because std::unique drops only adjacent duplicates, and speeds are derived
 * last, from neighbours already in order and at distinct times.
 */
#include "gps_log.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dashview {
namespace {

constexpr double kEarthRadiusM = 6371000.0;

double DistanceM(const LogFix &a, const LogFix &b) {
    constexpr double kRad = std::numbers::pi / 180;
    const double dLat = (b.latitude - a.latitude) * kRad;
    const double dLon = (b.longitude - a.longitude) * kRad;
    const double h = std::pow(std::sin(dLat / 2), 2) +
                     std::cos(a.latitude * kRad) * std::cos(b.latitude * kRad) * std::pow(std::sin(dLon / 2), 2);
    // For points nearly opposite on the globe, rounding can take the root just past 1, where asin
    // would give NaN.
    return 2 * kEarthRadiusM * std::asin(std::min(1.0, std::sqrt(h)));
}

// 50 m in 2 s is 25 m/s, hence 90 km/h. Without a positive time between the fixes the speed is
// NaN.
double SpeedBetweenKmh(const LogFix &a, const LogFix &b) {
    const double seconds = double(b.utcMs - a.utcMs) / 1000;
    return seconds > 0 ? DistanceM(a, b) / seconds * 3.6 : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

GpsLog ReadGpsLog(const QByteArray &text) {
    const QByteArray start = text.left(512).trimmed();
    return start.startsWith('<') ? ReadGpx(text) : ReadNmea(text);
}

void FinishGpsLog(GpsLog &log) {
    std::vector<LogFix> &fixes = log.fixes;
    // A fix with a speed before one without at the same moment, so the
    // moment keeps the speed the receiver gave.
    std::stable_sort(fixes.begin(), fixes.end(), [](const LogFix &a, const LogFix &b) {
        if (a.utcMs != b.utcMs)
            return a.utcMs < b.utcMs;
        return !std::isnan(a.speedKmh) && std::isnan(b.speedKmh);
    });
    fixes.erase(
        std::unique(fixes.begin(), fixes.end(), [](const LogFix &a, const LogFix &b) { return a.utcMs == b.utcMs; }),
        fixes.end());
    if (fixes.size() < 2)
        return;
    std::vector<double> derived(fixes.size());
    for (size_t i = 0; i < fixes.size(); ++i) {
        // The first and last fix stand in for their own missing neighbour, so their speed covers
        // one interval. A middle fix spans both: with fixes at 0, 1 and 2 s, the second gets the
        // distance from first to third over 2 s.
        const LogFix &before = fixes[i == 0 ? 0 : i - 1];
        const LogFix &after = fixes[i + 1 == fixes.size() ? i : i + 1];
        derived[i] = SpeedBetweenKmh(before, after);
    }
    for (size_t i = 0; i < fixes.size(); ++i)
        if (std::isnan(fixes[i].speedKmh))
            fixes[i].speedKmh = derived[i];
}

} // namespace dashview
