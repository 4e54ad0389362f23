// A channel's clip cut without re-encoding: the range's packets copied byte
// for byte from the key frame at or before the in point, across the boundary
// of two recordings, with the sound and every car-data block; never written
// over a file, and nothing left behind when it fails or is cancelled.
#include "export_fixture.h"
#include "original_clip.h"
#include "recording_source.h"
#include "telemetry.h"

#include <algorithm>
#include <fstream>

extern "C" {
#include <libavformat/avformat.h>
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

// The pictures a cut from the key frame at keyMs to outMs takes, in decoding
// order: from the key frame to the last one shown before outMs, with the
// pictures between that are shown later (the references B-frames need).
std::vector<PacketDigest> DecodeRun(const fs::path &file, int64_t keyMs, int64_t outMs) {
    const std::vector<PacketDigest> all = PacketsOf(file, AVMEDIA_TYPE_VIDEO);
    auto first = std::find_if(all.begin(), all.end(), [&](const PacketDigest &p) { return p.key && p.ptsMs == keyMs; });
    auto last = std::find_if(all.rbegin(), all.rend(), [&](const PacketDigest &p) { return p.ptsMs < outMs; });
    if (first == all.end() || last == all.rend())
        return {};
    return std::vector<PacketDigest>(first, last.base());
}

std::vector<std::string> Hashes(const std::vector<PacketDigest> &packets) {
    std::vector<std::string> h;
    for (const PacketDigest &p : packets)
        h.push_back(p.sha256);
    return h;
}

// What a player needs to start decoding the video: codec, sample entry and
// the parameter sets of avcC or hvcC.
struct VideoEntry {
    int codec = 0;
    uint32_t tag = 0;
    std::vector<uint8_t> parameterSets;
    bool operator==(const VideoEntry &) const = default;
};

VideoEntry VideoEntryOf(const fs::path &file) {
    VideoEntry entry;
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, file.c_str(), nullptr, nullptr) < 0)
        return entry;
    const int video = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0) {
        const AVCodecParameters *par = in->streams[video]->codecpar;
        entry.codec = par->codec_id;
        entry.tag = par->codec_tag;
        entry.parameterSets.assign(par->extradata, par->extradata + par->extradata_size);
    }
    avformat_close_input(&in);
    return entry;
}

class OriginalClip : public ExportTest {
protected:
    dashview::RecordingSource pc_;
};

// However the camera lays its tracks out, the range's packets come through
// unchanged and every car-data block lands where the viewer's reader finds
// it: one block a chunk in the third track.
TEST_F(OriginalClip, CopiesEveryPacketOfTheRangeUnchangedAcrossARecordingBoundary) {
    struct Layout {
        const char *what;
        recgen::RecordingOptions options;
    };
    std::vector<Layout> layouts(6);
    layouts[0].what = "interleaved by the muxer";
    layouts[1].what = "car data after all pictures";
    layouts[1].options.telemetry = recgen::TelemetryPlace::AtEnd;
    layouts[2].what = "a second at a time";
    layouts[2].options.interleave = recgen::Interleave::Seconds;
    layouts[3].what = "B-frames";
    layouts[3].options.b_frames = 2;
    layouts[4].what = "H.265";
    layouts[4].options.codec = recgen::VideoCodec::Hevc;
    layouts[5].what = "H.265 with B-frames";
    layouts[5].options.codec = recgen::VideoCodec::Hevc;
    layouts[5].options.b_frames = 2;
    int n = 0;
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.what);
        const fs::path folder = dir() / std::to_string(n++);
        const std::vector<std::string> keys = MakeDrive(folder, 2, 4, 1, kDriveStart, layout.options);
        const fs::path a = RecordingPath(folder, keys[0]), b = RecordingPath(folder, keys[1]);
        const fs::path clip = folder / "clip.mp4";
        const ClipOutcome out = WriteOriginalClip(pc_, {{a, 2500, 4000}, {b, 0, 2500}}, clip);
        ASSERT_TRUE(out.ok()) << out.error;
        ASSERT_EQ(out.segments.size(), 2u);
        EXPECT_EQ(out.segments[0].keyFrameMs, 2000); // one key frame a second
        EXPECT_EQ(out.segments[1].keyFrameMs, 0);
        EXPECT_EQ(out.segments[1].clipStartMs, 2000);

        for (int type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_DATA}) {
            SCOPED_TRACE(av_get_media_type_string(AVMediaType(type)));
            const bool video = type == AVMEDIA_TYPE_VIDEO;
            std::vector<std::string> expected = Hashes(video ? DecodeRun(a, 2000, 4000) : Within(a, type, 2000, 4000));
            const std::vector<std::string> second = Hashes(video ? DecodeRun(b, 0, 2500) : Within(b, type, 0, 2500));
            expected.insert(expected.end(), second.begin(), second.end());
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(Hashes(PacketsOf(clip, type)), expected);
        }
        dashview::CTextData data;
        ASSERT_GE(dashview::ExtractTelemetry(pc_, clip.c_str(), data), 0);
        EXPECT_EQ(data.gpsFixes.size(), 5u);
        EXPECT_EQ(data.accSamples.size(), 25u);
        // The camera's sample entry and parameter sets come along, so the
        // clip decodes: every picture of the range, the second recording's
        // counting from 0.
        const VideoEntry source = VideoEntryOf(a);
        EXPECT_FALSE(source.parameterSets.empty());
        EXPECT_EQ(VideoEntryOf(clip), source);
        const std::vector<int64_t> frames = FrameNumbers(clip);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front(), 60);
        // A B-frame before the out point may need the picture after it.
        EXPECT_TRUE(frames.back() == 74 || frames.back() == 75) << frames.back();
        for (size_t k = 1; k < frames.size(); ++k)
            EXPECT_TRUE(frames[k] == frames[k - 1] + 1 || (frames[k] == 0 && frames[k - 1] >= 119))
                << frames[k - 1] << " then " << frames[k];
    }
}

TEST_F(OriginalClip, StartsAtTheKeyFrameAtOrBeforeTheInPointAndEndsWithThePictureBeforeTheOutPoint) {
    const std::vector<std::string> keys = MakeDrive(dir(), 2, 4);
    const fs::path a = RecordingPath(dir(), keys[0]), b = RecordingPath(dir(), keys[1]);
    recgen::RecordingOptions bFrames;
    bFrames.b_frames = 2;
    const fs::path c = RecordingPath(dir() / "b", MakeDrive(dir() / "b", 1, 4, 1, kDriveStart, bFrames)[0]);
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
        // 103 and 104 are B-frames that need 105.
        {"with B-frames, out between key frames", {{c, 2500, 3500}}, 60, 105, 46},
        // The key frame at 3 s is decoded before 2.95 s but shown after it.
        {"with B-frames, in just before a key frame", {{c, 2950, 3000}}, 60, 89, 30},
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
        // Every picture once, in order; a recording joined on counts from 0.
        for (size_t k = 1; k < frames.size(); ++k)
            EXPECT_TRUE(frames[k] == frames[k - 1] + 1 || frames[k] == 0) << frames[k - 1] << " then " << frames[k];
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
