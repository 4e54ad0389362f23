/*
 * Formats the two text lines for one moment of a recording. DescribeMoment looks up the fix and
 * the G sample with Latest, and the text helpers take a null pointer as nothing to show.
 */
#include "mosaic_moment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <vector>

namespace dashview::evidence {
namespace {

// A sample or fix older than this no longer tells the moment: the camera
// writes a fix a second, samples more often.
constexpr int64_t kReachMs = 1000;

// The last record stamped at or before the moment, if it still tells it.
template <typename Record> const Record *Latest(const std::vector<Record> &records, int64_t positionMs) {
    // Needs the records in rising time order. The search finds the first one after the moment, so
    // the one before it is the latest, and among equal times the last. At 5000 a record at 4000
    // still counts, one at 3999 does not.
    const auto after = std::upper_bound(records.begin(), records.end(), positionMs,
                                        [](int64_t at, const Record &r) { return at < r.timeMs; });
    if (after == records.begin() || positionMs - std::prev(after)->timeMs > kReachMs)
        return nullptr;
    return &*std::prev(after);
}

std::string ClockText(int64_t ms) {
    // Rounds down below zero too: -1 ms gives second -1, where plain division would give 0.
    const std::time_t seconds = std::time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

std::string SpeedText(const CGPSData *fix, SpeedUnit unit) {
    const char *name = unit == SpeedUnit::Mph ? "mph" : "km/h";
    char text[32];
    if (!fix || !std::isfinite(fix->speed) || fix->speed < 0)
        std::snprintf(text, sizeof text, "-- %s", name);
    else
        std::snprintf(text, sizeof text, "%.0f %s", unit == SpeedUnit::Mph ? fix->speed / kKmhPerMph : fix->speed,
                      name);
    return text;
}

std::string GText(const CAccData *a) {
    if (!a)
        return "G x --  y --  z --";
    char text[64];
    std::snprintf(text, sizeof text, "G x %+.2f  y %+.2f  z %+.2f", a->accX, a->accY, a->accZ);
    return text;
}

std::string PlaceText(const CGPSData *fix) {
    if (!fix)
        return "no GPS fix";
    char text[64];
    // The letter carries the sign: a latitude of -33.5 reads 33.50000 S.
    std::snprintf(text, sizeof text, "%.5f %c  %.5f %c", std::fabs(fix->latitude), fix->latitude < 0 ? 'S' : 'N',
                  std::fabs(fix->longitude), fix->longitude < 0 ? 'W' : 'E');
    return text;
}

} // namespace

MomentText DescribeMoment(int64_t recordingMs, int64_t positionMs, const CTextData &telemetry, SpeedUnit unit) {
    const CGPSData *fix = Latest(telemetry.gpsFixes, positionMs);
    // An invalid fix blanks both speed and place; an older valid one is not looked for.
    if (fix && !fix->IsValid())
        fix = nullptr;
    return {ClockText(recordingMs + positionMs) + "   " + SpeedText(fix, unit),
            GText(Latest(telemetry.accSamples, positionMs)) + "   " + PlaceText(fix)};
}

} // namespace dashview::evidence
