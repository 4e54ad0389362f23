// The layouts other cameras write, as the generator makes them on request:
// the video codec, B-frames, sound in runs, telemetry at the end or absent,
// read back with FFmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "media_reader.hpp"
#include "recording.hpp"

using namespace recgen_test;

namespace {

// Codecs are indexed by stream number. Each packet keeps the byte offset of its data, so the test
// can judge how the streams are laid out on disk.
struct Read {
    std::vector<AVCodecID> codecs;
    struct Packet {
        int stream;
        int64_t pos, pts, dts;
    };
    std::vector<Packet> packets; // file order
};

Read read(const std::string &path) {
    Read r;
    AVFormatContext *in = nullptr;
    // This is EXPECT because ASSERT cannot be used in a function that returns a value. A file that
    // fails to open gives an empty Read, and the caller's check of the stream count then stops the
    // test.
    EXPECT_GE(avformat_open_input(&in, path.c_str(), nullptr, nullptr), 0) << path;
    if (!in)
        return r;
    for (unsigned i = 0; i < in->nb_streams; ++i)
        r.codecs.push_back(in->streams[i]->codecpar->codec_id);
    AVPacket *p = av_packet_alloc();
    while (av_read_frame(in, p) >= 0) {
        r.packets.push_back({p->stream_index, p->pos, p->pts, p->dts});
        av_packet_unref(p);
    }
    av_packet_free(&p);
    avformat_close_input(&in);
    // The demuxer may hand out packets by timestamp rather than by position, and runs of sound can
    // only be measured in file order.
    std::sort(r.packets.begin(), r.packets.end(), [](const auto &a, const auto &b) { return a.pos < b.pos; });
    return r;
}

TEST(RecordingLayouts, MadeAsAsked) {
    using recgen::Interleave;
    using recgen::TelemetryPlace;
    using recgen::VideoCodec;
    struct Case {
        const char *label;
        VideoCodec codec;
        int b_frames;
        Interleave interleave;
        TelemetryPlace telemetry;
        AVCodecID want_codec;
        size_t streams;
        // A second of 48 kHz AAC is about 47 packets of 1024 samples, so sound written a whole
        // second at a time must show a run of at least 40.
        size_t least_sound_run; // longest run of sound samples in the file
    };
    const Case cases[] = {
        {"H.265", VideoCodec::Hevc, 0, Interleave::Muxer, TelemetryPlace::Interleaved, AV_CODEC_ID_HEVC, 3, 1},
        {"H.264 B-frames, no telemetry", VideoCodec::H264, 2, Interleave::Muxer, TelemetryPlace::None, AV_CODEC_ID_H264,
         2, 1},
        {"H.265 B-frames, seconds in turn, telemetry at the end", VideoCodec::Hevc, 3, Interleave::Seconds,
         TelemetryPlace::AtEnd, AV_CODEC_ID_HEVC, 3, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        recgen::RecordingOptions o;
        o.seconds = 2;
        o.codec = c.codec;
        o.b_frames = c.b_frames;
        o.interleave = c.interleave;
        o.telemetry = c.telemetry;
        const std::string path = (test_dir() / "layout.mp4").string();
        recgen::write_recording(path, o);
        const Read r = read(path);
        ASSERT_EQ(r.codecs.size(), c.streams);
        EXPECT_EQ(r.codecs[0], c.want_codec);
        int video = 0, reordered = 0, blocks = 0;
        size_t run = 0, longest = 0;
        int64_t last_media = 0, first_block = INT64_MAX;
        for (const auto &p : r.packets) {
            // A packet of any other stream ends the run: streams 0 1 1 2 1 give runs of 0, 1, 2,
            // 0, 1 and a longest of 2.
            run = p.stream == 1 ? run + 1 : 0;
            longest = std::max(longest, run);
            if (p.stream == 0) {
                ++video;
                // Without B-frames both stamps agree for every picture. With them some pictures
                // are decoded ahead of their turn, and one such picture is enough for the check
                // below.
                reordered += p.pts != p.dts;
            }
            if (p.stream == 2) {
                ++blocks;
                first_block = std::min(first_block, p.pos);
            } else {
                last_media = std::max(last_media, p.pos);
            }
        }
        // No frame rate is set above, so this also pins the default: 60 pictures over 2 seconds is
        // 30 per second.
        EXPECT_EQ(video, 60);
        EXPECT_EQ(reordered > 0, c.b_frames > 0) << reordered << " pictures shown out of decoding order";
        EXPECT_GE(longest, c.least_sound_run);
        if (c.telemetry == TelemetryPlace::AtEnd) {
            EXPECT_EQ(blocks, 2);
            EXPECT_GT(first_block, last_media) << "telemetry after every picture and sound";
        }
    }
}

} // namespace
