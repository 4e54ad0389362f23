// On the generated demo recordings, the blocks the extractor reads must be
// exactly the packets libavformat reports for the third stream.
#include "recording.hpp"
#include "telemetry.h"
#include "test_file_ops.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace fs = std::filesystem;

namespace {

// The build's demo set, or another one named by DASHVIEW_DEMO_RECORDINGS.
fs::path demo_dir() {
    const char *other = std::getenv("DASHVIEW_DEMO_RECORDINGS");
    return other && *other ? fs::path(other) : fs::path(DASHVIEW_DEMO_RECORDINGS);
}

std::vector<fs::path> demo_recordings() {
    std::vector<fs::path> found;
    std::error_code ec;
    fs::path dir = demo_dir();
    if (!fs::is_directory(dir, ec))
        return found;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec)) {
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (it->is_regular_file(ec) && ext == ".mp4")
            found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Positions of the third stream's packets, in order; false if libavformat
// cannot open the file. streams receives the stream count, video the first
// stream's codec.
bool third_stream_positions(const fs::path &file, std::vector<int64_t> &positions, unsigned &streams,
                            AVCodecID &video) {
    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, file.c_str(), nullptr, nullptr) < 0)
        return false;
    streams = context->nb_streams;
    video = streams ? context->streams[0]->codecpar->codec_id : AV_CODEC_ID_NONE;
    AVPacket *packet = av_packet_alloc();
    while (packet && av_read_frame(context, packet) >= 0) {
        if (packet->stream_index == 2)
            positions.push_back(packet->pos);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return true;
}

// The blocks read are exactly the third stream's packets, and they hold
// records; false when FFmpeg cannot open the file. video receives the first
// stream's codec.
bool expect_blocks_are_packets(const fs::path &file, AVCodecID &video) {
    SCOPED_TRACE(file.string());
    std::vector<int64_t> packets;
    unsigned streams = 0;
    if (!third_stream_positions(file, packets, streams, video))
        return false; // not a recording FFmpeg can read; nothing to compare
    dashview::CTextData data;
    testops::PosixReadLog().clear();
    int result = dashview::ExtractTelemetry(testops::PosixOps(), file.c_str(), data);
    if (streams < 3) {
        EXPECT_LT(result, 0);
        return true;
    }
    EXPECT_GE(result, 0);
    const auto &log = testops::PosixReadLog();
    EXPECT_GE(log.size(), packets.size());
    std::vector<int64_t> blocks;
    for (size_t i = log.size() - std::min(log.size(), packets.size()); i < log.size(); ++i) {
        EXPECT_EQ(log[i].size, unsigned(dashview::kTelemetryBlockSize));
        blocks.push_back(log[i].position);
    }
    EXPECT_EQ(blocks, packets);
    EXPECT_FALSE(packets.empty() && data.accSamples.empty() && data.gpsFixes.empty())
        << "blocks were read but held no records";
    return true;
}

TEST(TelemetryAgainstFfmpeg, BlockOffsetsArePacketPositionsOfTheThirdStream) {
    std::vector<fs::path> files = demo_recordings();
    if (files.empty())
        GTEST_SKIP() << "no demo recordings in " << demo_dir().string()
                     << " (build and run dashview-recgen's demo set first)";
    av_log_set_level(AV_LOG_ERROR);
    int compared = 0, compared_hevc = 0;
    for (const fs::path &file : files) {
        AVCodecID video = AV_CODEC_ID_NONE;
        if (expect_blocks_are_packets(file, video)) {
            ++compared;
            compared_hevc += video == AV_CODEC_ID_HEVC;
        }
    }
    if (compared == 0)
        GTEST_SKIP() << "FFmpeg could open none of the demo recordings";
    if (!std::getenv("DASHVIEW_DEMO_RECORDINGS")) {
        EXPECT_GT(compared_hevc, 0) << "the build's demo set holds H.265 recordings";
    }
}

// Other cameras lay their blocks out otherwise: several to a chunk, a
// second's worth beside its pictures, or all of them after the media. Every
// block is read, not only a chunk's first.
TEST(TelemetryAgainstFfmpeg, EveryBlockOfOtherCamerasLayouts) {
    struct Layout {
        const char *name;
        recgen::Interleave interleave;
        recgen::TelemetryPlace telemetry;
    };
    const Layout layouts[] = {
        {"muxer", recgen::Interleave::Muxer, recgen::TelemetryPlace::Interleaved},
        {"seconds", recgen::Interleave::Seconds, recgen::TelemetryPlace::Interleaved},
        {"end", recgen::Interleave::Muxer, recgen::TelemetryPlace::AtEnd},
        {"seconds-end", recgen::Interleave::Seconds, recgen::TelemetryPlace::AtEnd},
    };
    av_log_set_level(AV_LOG_ERROR);
    const fs::path dir = fs::path(::testing::TempDir()) / "telemetry-layouts";
    fs::create_directories(dir);
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.name);
        recgen::RecordingOptions o;
        o.seconds = 4;
        o.start = 1715934600; // 2024-05-17 08:30:00
        o.interleave = l.interleave;
        o.telemetry = l.telemetry;
        const fs::path file = dir / (std::string("20240517_083000_NF_") + l.name + ".mp4");
        recgen::write_recording(file.string(), o);
        AVCodecID video = AV_CODEC_ID_NONE;
        ASSERT_TRUE(expect_blocks_are_packets(file, video)) << "FFmpeg cannot open " << file;
        dashview::CTextData data;
        ASSERT_GE(dashview::ExtractTelemetry(testops::PosixOps(), file.c_str(), data), 0);
        EXPECT_EQ(data.gpsFixes.size(), 4u) << "one fix a second";
    }
}

} // namespace
