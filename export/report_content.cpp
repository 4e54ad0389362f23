/*
 * Gathers the data a report shows, without drawing it. The plan's pieces supply the recording keys
 * and the car data, moved onto the range's clock, while the stills come only from the named
 * recording, at the range's start. Missing files or pictures leave gaps in the content and do not
 * stop the gathering.
 */
#include "report_content.h"

#include "report_still.h"
#include "telemetry.h"
#include "trip_route.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace dashview::evidence {
namespace {

// Wide enough for a printed page at its resolution, small enough to keep the
// report a few megabytes.
constexpr int kStillWidth = 960;

void AddCarData(const FileOps &ops, const SourceRecording &r, const RangePiece &p, ReportContent &content) {
    const auto path = std::find_if(r.paths.begin(), r.paths.end(), [](auto &s) { return !s.empty(); });
    if (path == r.paths.end())
        return;
    CTextData data;
    ExtractTelemetry(ops, path->c_str(), data); // what was read before damage is kept
    // The out point is excluded, as in the pieces themselves.
    const auto inRange = [&](int64_t t) { return t >= p.inMs && t < p.outMs; };
    // A fix at 2500 in a piece with inMs 2000 and rangeMs 10000 is stored at 10500. A speed that
    // is negative or not finite becomes -1, while the position is still kept for the route.
    for (const CGPSData &fix : data.gpsFixes)
        if (inRange(fix.timeMs) && IsMappableFix(fix))
            content.route.push_back({p.rangeMs + fix.timeMs - p.inMs, fix.latitude, fix.longitude,
                                     std::isfinite(fix.speed) && fix.speed >= 0 ? double(fix.speed) : -1.0});
    for (const CAccData &a : data.accSamples)
        if (inRange(a.timeMs))
            content.g.push_back({p.rangeMs + a.timeMs - p.inMs, a.accX, a.accY, a.accZ});
}

} // namespace

std::string CameraTime(int64_t ms) {
    // The time was read as if UTC, so formatting it as UTC gives back the camera's own digits; the
    // computer's time zone would shift them.
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        .toStdString();
}

ReportContent GatherReport(const FileOps &ops, const std::vector<SourceRecording> &trip, size_t named,
                           const RangePlan &plan, int64_t fromMs, int64_t toMs) {
    ReportContent content;
    const SourceRecording &marked = trip[named];
    // fromMs and toMs count from the named recording's start, even when the range ends in a later
    // recording.
    content.cameraFromMs = marked.startMs + fromMs;
    content.cameraToMs = marked.startMs + toMs;
    content.lengthMs = toMs - fromMs;
    for (const RangePiece &p : plan.pieces) {
        const SourceRecording &r = trip[p.recording];
        // Checking the last key is enough to avoid repeats, since pieces of one recording would be
        // neighbours.
        if (content.recordings.empty() || content.recordings.back() != r.key)
            content.recordings.push_back(r.key);
        AddCarData(ops, r, p, content);
    }
    // A channel without a file here (a camera of two channels) has no still.
    for (size_t ch = 0; ch < marked.paths.size(); ++ch) {
        if (marked.paths[ch].empty())
            continue;
        ReportStill still{int(ch) + 1, {}, {}};
        still.picture = DecodeStill(ops, marked.paths[ch], fromMs, kStillWidth, &still.note);
        // Kept even when the picture is null, so that the report can show the note in its place.
        content.stills.push_back(std::move(still));
    }
    return content;
}

} // namespace dashview::evidence
