/*
 * Writes the telemetry of a planned range as one CSV and one GPX file. For each piece the
 * recording's data is read whole, cut to the piece's in and out points, and paired with an offset
 * that moves it onto the range's clock. The two writers then share the same list of tracks.
 */
#include "range_telemetry.h"

#include "telemetry.h"
#include "telemetry_export.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace dashview::evidence {
namespace {

// The out point is excluded. Times stay in the recording's own time; the track's offset does the
// shifting.
CTextData Within(const CTextData &all, int64_t inMs, int64_t outMs) {
    CTextData part;
    std::copy_if(all.accSamples.begin(), all.accSamples.end(), std::back_inserter(part.accSamples),
                 [&](const CAccData &a) { return a.timeMs >= inMs && a.timeMs < outMs; });
    std::copy_if(all.gpsFixes.begin(), all.gpsFixes.end(), std::back_inserter(part.gpsFixes),
                 [&](const CGPSData &g) { return g.timeMs >= inMs && g.timeMs < outMs; });
    return part;
}

template <typename Writer> void WriteFile(const std::string &path, Writer write) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        write(out);
    // Buffered data may fail only when flushed, so the stream is tested after this. errno can
    // still be 0 then, and EIO stands in for it.
    out.flush();
    if (!out)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno ? errno : EIO));
}

} // namespace

void WriteRangeTelemetry(const FileOps &ops, const std::vector<SourceRecording> &trip, const RangePlan &plan,
                         const std::string &trackName, const RangeTelemetryFiles &files) {
    std::vector<CTextData> data;
    // The tracks keep pointers to elements of this vector, so it must not reallocate while it
    // grows.
    data.reserve(plan.pieces.size());
    std::vector<telemetry_tool::TripTrack> tracks;
    for (const RangePiece &p : plan.pieces) {
        const SourceRecording &r = trip[p.recording];
        // The first channel with a file supplies the data; with none, the piece still gets a
        // track, an empty one.
        const auto path = std::find_if(r.paths.begin(), r.paths.end(), [](auto &s) { return !s.empty(); });
        CTextData all;
        if (path != r.paths.end())
            ExtractTelemetry(ops, path->c_str(), all); // what was read before damage is kept
        data.push_back(Within(all, p.inMs, p.outMs));
        // For a piece with inMs 2000 and rangeMs 10000 the offset is 8000, which puts the record
        // at 2000 on 10000 in the range.
        tracks.push_back({r.key, p.rangeMs - p.inMs, &data.back()});
    }
    WriteFile(files.csv, [&](std::ostream &out) { telemetry_tool::WriteTripCsv(out, tracks); });
    WriteFile(files.gpx, [&](std::ostream &out) { telemetry_tool::WriteTripGpx(out, trackName, tracks); });
}

} // namespace dashview::evidence
