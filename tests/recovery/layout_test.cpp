// Recovery of recordings laid out as other cameras lay them out: H.264 and
// H.265, with and without B-frames, sound in runs of a second, telemetry
// interleaved, at the end or absent; each cut at a few points, with a
// reference of another length and day, judged packet by packet against the
// finished recording.
#include "recording.hpp"
#include "power_cut.hpp"
#include "recovery.h"
#include "recovery_fixture.h"
#include "test_file_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

using namespace recovery_test;

namespace {

struct Layout {
    const char *name;
    recgen::VideoCodec codec;
    int b_frames;
    recgen::Interleave interleave;
    recgen::TelemetryPlace telemetry;
    int width = 320, height = 180, seconds = 3;
};

recgen::RecordingOptions options(const Layout &l, int seconds, std::time_t start, uint32_t seed) {
    recgen::RecordingOptions o;
    o.codec = l.codec;
    o.b_frames = l.b_frames;
    o.interleave = l.interleave;
    o.telemetry = l.telemetry;
    o.width = l.width;
    o.height = l.height;
    o.seconds = seconds;
    o.start = start;
    o.seed = seed;
    return o;
}

std::map<int, std::vector<const Packet *>> by_stream(const std::vector<Packet> &packets) {
    std::map<int, std::vector<const Packet *>> out;
    for (const Packet &p : packets)
        out[p.stream].push_back(&p);
    return out;
}

// Streams of the recovered file follow the reference's track order, less
// the tracks of which nothing was written.
void expect_kept(const std::vector<Packet> &whole, const std::vector<Packet> &got) {
    auto e = by_stream(whole), g = by_stream(got);
    std::vector<int> streams;
    for (const auto &[stream, packets] : e)
        streams.push_back(stream);
    int out = 0;
    for (int s : streams) {
        SCOPED_TRACE("stream " + std::to_string(s));
        const std::vector<const Packet *> &want = e[s], &have = g[out++];
        ASSERT_EQ(have.size(), want.size());
        // A sound track of its priming frame alone has no time to keep: the
        // muxer's edit list then spans nothing.
        const bool timed = s == 0 || want.size() > 1;
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(have[i]->data, want[i]->data) << "sample " << i;
            if (timed) {
                ASSERT_EQ(have[i]->pts, want[i]->pts) << "sample " << i;
            }
        }
    }
    EXPECT_EQ(g.size(), streams.size()) << "a track of which nothing was written is left out";
}

TEST(RecoveryLayouts, EveryWholeSampleBeforeTheCutIsKept) {
    using recgen::Interleave;
    using recgen::TelemetryPlace;
    using recgen::VideoCodec;
    const Layout layouts[] = {
        {"H.264, the generator's own", VideoCodec::H264, 0, Interleave::Muxer, TelemetryPlace::Interleaved},
        {"H.265", VideoCodec::Hevc, 0, Interleave::Muxer, TelemetryPlace::Interleaved},
        {"H.264 with B-frames, 640x360", VideoCodec::H264, 2, Interleave::Muxer, TelemetryPlace::Interleaved, 640, 360,
         4},
        {"H.265 with B-frames, a second of each track in turn", VideoCodec::Hevc, 3, Interleave::Seconds,
         TelemetryPlace::Interleaved},
        {"H.264, seconds in turn, telemetry at the end", VideoCodec::H264, 0, Interleave::Seconds,
         TelemetryPlace::AtEnd},
        {"H.264 with B-frames, no telemetry", VideoCodec::H264, 3, Interleave::Muxer, TelemetryPlace::None},
        {"H.265, telemetry at the end", VideoCodec::Hevc, 2, Interleave::Muxer, TelemetryPlace::AtEnd},
    };
    const double cuts[] = {0.08, 0.45, 0.6, 0.87};
    int n = 0;
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.name);
        const std::string base = (TestDir() / ("layout" + std::to_string(n++))).string();
        // The reference: shorter, and from another day.
        recgen::write_recording(base + "-ref.mp4", options(l, 2, 1715934600 - 86400 * 3, 11));
        recgen::write_recording(base + "-whole.mp4", options(l, l.seconds, 1715934600, 12));
        const std::vector<Packet> whole = ReadPackets(base + "-whole.mp4");
        // Also a byte into the sample after the second picture: two pictures
        // alone say little of how their order counts go.
        std::vector<recgen::CutPoint> points;
        for (double share : cuts)
            points.push_back({0, share});
        std::vector<int64_t> video_ends;
        for (const Packet &p : whole)
            if (p.stream == 0)
                video_ends.push_back(p.pos + int64_t(p.data.size()));
        std::sort(video_ends.begin(), video_ends.end());
        points.push_back({uint64_t(video_ends.at(1)) + 1, -1});
        for (const recgen::CutPoint &point : points) {
            SCOPED_TRACE(point.media_share >= 0 ? std::to_string(point.media_share) : std::to_string(point.byte));
            const std::string cut = base + "-cut.mp4",
                              out = base + "-out-" + std::to_string(point.media_share + double(point.byte)) + ".mp4";
            const recgen::CutResult c = recgen::cut_recording(base + "-whole.mp4", cut, point);
            dashview::recovery::RecoveryReport report;
            ASSERT_NO_THROW(report = dashview::recovery::Recover(testops::PosixOps(), cut, base + "-ref.mp4", out));
            expect_kept(WholeBefore(whole, c.size), ReadPackets(out));
            // A cut a few bytes into a sound frame leaves only its leading zeros.
            EXPECT_TRUE(report.stop_reason.find("inside a") != std::string::npos ||
                        report.stop_reason.find("zeros") != std::string::npos)
                << report.stop_reason;
        }
    }
}

} // namespace
