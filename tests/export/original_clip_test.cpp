// A channel's clip cut without re-encoding: the range's packets copied byte
// for byte from the key frame at or before the in point, across the boundary
// of two recordings, with the sound and every car-data block; never written
// over a file, and nothing left behind when it fails or is cancelled.
#include "export_fixture.h"
#include "original_clip.h"
#include "recording_source.h"
#include "telemetry.h"

#include <fstream>

extern "C" {
#include <libavutil/avutil.h>
}

namespace {

using namespace dashview::evidence;
using namespace exporttest;

// The packets of `file` whose time lies in [fromMs, toMs).
std::vector<PacketDigest> Within(const fs::path &file, int type, int64_t fromMs, int64_t toMs) {
    std::vector<PacketDigest> all = PacketsOf(file, type), kept;
    for (const PacketDigest &p : all)
        if (p.ptsMs >= fromMs && p.ptsMs < toMs)
            kept.push_back(p);
    return kept;
}

std::vector<std::string> Hashes(const std::vector<PacketDigest> &packets) {
    std::vector<std::string> h;
    for (const PacketDigest &p : packets)
        h.push_back(p.sha256);
    return h;
}

class OriginalClip : public ExportTest {
protected:
    dashview::RecordingSource pc_;
};

TEST_F(OriginalClip, CopiesEveryPacketOfTheRangeUnchangedAcrossARecordingBoundary) {
    const std::vector<std::string> keys = MakeDrive(dir(), 2, 4);
    const fs::path a = RecordingPath(dir(), keys[0]), b = RecordingPath(dir(), keys[1]);
    const fs::path clip = dir() / "clip.mp4";
    const ClipOutcome out = WriteOriginalClip(pc_, {{a, 2500, 4000}, {b, 0, 2500}}, clip);
    ASSERT_TRUE(out.ok()) << out.error;
    ASSERT_EQ(out.segments.size(), 2u);
    EXPECT_EQ(out.segments[0].keyFrameMs, 2000); // one key frame a second
    EXPECT_EQ(out.segments[1].keyFrameMs, 0);
    EXPECT_EQ(out.segments[1].clipStartMs, 2000);

    for (int type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_DATA}) {
        SCOPED_TRACE(av_get_media_type_string(AVMediaType(type)));
        std::vector<std::string> expected = Hashes(Within(a, type, 2000, 4000));
        const std::vector<std::string> second = Hashes(Within(b, type, 0, 2500));
        expected.insert(expected.end(), second.begin(), second.end());
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Hashes(PacketsOf(clip, type)), expected);
    }
    // The car-data track where the viewer's reader finds it: a block a second.
    dashview::CTextData data;
    ASSERT_GE(dashview::ExtractTelemetry(pc_, clip.c_str(), data), 0);
    EXPECT_EQ(data.gpsFixes.size(), 5u);
    EXPECT_EQ(data.accSamples.size(), 25u);
}

TEST_F(OriginalClip, StartsAtTheKeyFrameAtOrBeforeTheInPointAndEndsBeforeTheOutPoint) {
    const std::vector<std::string> keys = MakeDrive(dir(), 2, 4);
    const fs::path a = RecordingPath(dir(), keys[0]), b = RecordingPath(dir(), keys[1]);
    struct Case {
        const char *what;
        std::vector<ClipSegment> segments;
        int64_t first, last, count; // frame numbers as painted (each recording counts from 0)
    } cases[] = {
        {"in between key frames", {{a, 2500, 3500}}, 60, 104, 45},
        {"in on a key frame", {{a, 2000, 2100}}, 60, 62, 3},
        {"from the start", {{a, 0, 1000}}, 0, 29, 30},
        {"to the end", {{a, 3100, 4000}}, 90, 119, 30},
        {"across the boundary", {{a, 3900, 4000}, {b, 0, 500}}, 90, 14, 45},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path clip = dir() / ("clip" + std::to_string(n++) + ".mp4");
        const ClipOutcome out = WriteOriginalClip(pc_, c.segments, clip);
        ASSERT_TRUE(out.ok()) << out.error;
        const std::vector<int64_t> frames = FrameNumbers(clip);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front(), c.first);
        EXPECT_EQ(frames.back(), c.last);
        EXPECT_EQ(int64_t(frames.size()), c.count);
    }
}

TEST_F(OriginalClip, NeverReplacesAFileAndLeavesNothingWhenItFails) {
    const std::vector<std::string> keys = MakeDrive(dir() / "rec", 1, 3);
    const fs::path good = RecordingPath(dir() / "rec", keys[0]);
    const fs::path noise = dir() / "rec/noise.mp4", cut = dir() / "rec/cut.mp4";
    std::ofstream(noise, std::ios::binary) << std::string(4096, 'x');
    {
        std::ifstream in(good, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2); // no index at the end
    }
    const fs::path out = dir() / "out";
    fs::create_directories(out);
    std::ofstream(out / "taken.mp4") << "mine";
    int calls = 0;
    ClipControl cancelSoon;
    cancelSoon.cancelled = [&] { return ++calls > 20; };
    struct Case {
        const char *what;
        fs::path source, destination;
        ClipControl control;
        const char *says;
    } cases[] = {
        {"an existing file", good, out / "taken.mp4", {}, "already exists"},
        {"a cancel", good, out / "c.mp4", cancelSoon, "cancelled"},
        {"a source that is no recording", noise, out / "n.mp4", {}, "not a finished MP4 recording"},
        {"a cut source", cut, out / "k.mp4", {}, "not a finished MP4 recording"},
        {"a missing source", dir() / "rec/absent.mp4", out / "a.mp4", {}, "No such file"},
        {"a missing folder", good, out / "nowhere/x.mp4", {}, "cannot create a file in"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ClipOutcome r = WriteOriginalClip(pc_, {{c.source, 0, 2000}}, c.destination, c.control);
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
        EXPECT_EQ(Entries(out), std::vector<std::string>{"taken.mp4"});
    }
    std::ifstream taken(out / "taken.mp4");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(taken)), {}), "mine");
}

} // namespace
