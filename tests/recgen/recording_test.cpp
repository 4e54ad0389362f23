// A generated channel file read back through libavformat/libavcodec.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "font.hpp"
#include "media_reader.hpp"
#include "names.hpp"
#include "overlay.hpp"
#include "recording.hpp"

namespace fs = std::filesystem;
using namespace recgen_test;

namespace {

struct Case {
    const char *label;
    int channel, width, height;
    AVRational fps;
    int seconds;
    recgen::VideoCodec codec = recgen::VideoCodec::H264;
};

// The label names both the recording file and the test, so labels must differ and hold only
// letters, digits and underscores, as gtest demands of parameter names.
const Case kCases[] = {
    {"Front_320x180_30fps", 1, 320, 180, {30, 1}, 3},
    {"Side_480x272_25fps", 2, 480, 272, {25, 1}, 2},
    {"Rear_640x360_NTSC", 3, 640, 360, {30000, 1001}, 2},
    {"Front_320x180_H265", 1, 320, 180, {30, 1}, 3, recgen::VideoCodec::Hevc},
    {"Rear_640x360_NTSC_H265", 3, 640, 360, {30000, 1001}, 2, recgen::VideoCodec::Hevc},
};

constexpr const char *kStart = "2023-11-05 21:07:59";

struct InputCloser {
    // FFmpeg wants the address of the pointer so it can null it. Here that is the parameter's own
    // copy, which is enough because the unique_ptr is done with it.
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// Returns null when the file cannot be opened or its streams cannot be probed, so callers assert
// on the result before using it.
Input open_input(const std::string &path) {
    AVFormatContext *c = nullptr;
    if (avformat_open_input(&c, path.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    // Ownership is taken before probing, so the early return below closes the file.
    Input in(c);
    if (avformat_find_stream_info(c, nullptr) < 0)
        return nullptr;
    return in;
}

// Each case's file is made once and shared by the tests of that case.
const std::string &recording(const Case &c) {
    static std::map<const Case *, std::string> made;
    auto it = made.find(&c);
    if (it != made.end())
        return it->second;
    fs::path dir = test_dir();
    std::string path = (dir / (std::string(c.label) + ".mp4")).string();
    recgen::RecordingOptions o;
    o.channel = c.channel;
    o.width = c.width;
    o.height = c.height;
    o.fps = c.fps;
    o.seconds = c.seconds;
    o.codec = c.codec;
    o.start = *recgen::parse_start(kStart);
    o.drive_time = 15; // across a stretch with and without a GPS fix
    recgen::write_recording(path, o);
    // The returned reference stays valid as more recordings are added, because a map does not move
    // its elements.
    return made.emplace(&c, path).first->second;
}

// Decodes the stream of `type` and hands every frame to `each` until it
// returns false.
template <typename F> void decode(const std::string &path, AVMediaType type, F each) {
    // A failed ASSERT leaves only this function, not the calling test. Callers therefore check
    // afterwards that frames really arrived, by their count or by the sample rate.
    Input in = open_input(path);
    ASSERT_TRUE(in);
    int index = av_find_best_stream(in.get(), type, -1, -1, nullptr, 0);
    ASSERT_GE(index, 0);
    const AVCodecParameters *par = in->streams[index]->codecpar;
    // The deleter frees the decoder on the early returns of the two ASSERTs below. Packet and
    // frame are allocated after the last of them and so need no such guard.
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext *)> dec(
        avcodec_alloc_context3(avcodec_find_decoder(par->codec_id)),
        [](AVCodecContext *c) { avcodec_free_context(&c); });
    ASSERT_EQ(avcodec_parameters_to_context(dec.get(), par), 0);
    ASSERT_EQ(avcodec_open2(dec.get(), dec->codec, nullptr), 0);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool more = true, input = true;
    while (more) {
        if (input) {
            if (av_read_frame(in.get(), pkt) < 0) {
                input = false;
                // A null packet switches the decoder to draining, which brings out the frames it
                // still holds back. Without it the last pictures of a stream could be missing.
                avcodec_send_packet(dec.get(), nullptr);
            } else {
                if (pkt->stream_index == index)
                    avcodec_send_packet(dec.get(), pkt);
                // Packets of other streams are released too, since each successful read hands over
                // a reference.
                av_packet_unref(pkt);
            }
        }
        int rc;
        // Takes out every frame that is ready before the next packet goes in, because one packet
        // may yield no frame or several and a full decoder refuses input.
        while (more && (rc = avcodec_receive_frame(dec.get(), frame)) == 0)
            more = each(frame);
        // Before the end of input, a decoder without a frame just needs another packet and the
        // loop goes round. Only after draining has begun does end of file mean that no frame is
        // left.
        if (!input && rc == AVERROR_EOF)
            break;
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
}

// Font cells of the overlay whose centre pixel disagrees with the frame
// number `index`: ink must be bright, background dark.
int overlay_mismatches(const AVFrame *f, const Case &c, int64_t index) {
    recgen::TextLayout layout = recgen::overlay_layout(f->width, f->height);
    std::vector<std::string> lines = recgen::overlay_lines(c.channel, index, c.fps);
    int wrong = 0;
    for (int line = 0; line < int(lines.size()); ++line)
        for (int i = 0; i < int(lines[line].size()); ++i)
            for (int row = 0; row < recgen::kGlyphRows; ++row)
                for (int col = 0; col < recgen::kGlyphColumns; ++col) {
                    recgen::PixelBox box = recgen::cell_box(layout, line, i, col, row);
                    // Rows are linesize bytes apart, which may be more than the width because of
                    // padding. Plane 0 holds the brightness.
                    int y = f->data[0][(box.y + box.height / 2) * f->linesize[0] + box.x + box.width / 2];
                    bool ink = recgen::glyph_ink(lines[line][i], col, row);
                    // The gap between 100 and 160 leaves room for compression noise yet accepts no
                    // doubtful value: a brightness of 130 counts as wrong for ink and for
                    // background alike.
                    wrong += ink ? y < 160 : y > 100;
                }
    return wrong;
}

// gtest finds this through the namespace of Case and prints the label instead of the raw bytes of
// the struct.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.label;
}

class RecordingTest : public testing::TestWithParam<Case> {};

// Pins the stream order of video, sound and telemetry, which the telemetry test below relies on
// when it picks packets of stream 2.
TEST_P(RecordingTest, HasVideoAudioAndTelemetryStreamsOfTheRequestedShape) {
    const Case &c = GetParam();
    Input in = open_input(recording(c));
    ASSERT_TRUE(in);
    ASSERT_EQ(in->nb_streams, 3u);
    const AVCodecParameters *v = in->streams[0]->codecpar;
    const AVCodecParameters *a = in->streams[1]->codecpar;
    const AVCodecParameters *d = in->streams[2]->codecpar;
    EXPECT_EQ(v->codec_id, c.codec == recgen::VideoCodec::Hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    EXPECT_EQ(v->width, c.width);
    EXPECT_EQ(v->height, c.height);
    // Compares the rates as fractions, so 30000/1001 is matched exactly and not through a rounded
    // decimal.
    EXPECT_EQ(av_cmp_q(in->streams[0]->avg_frame_rate, c.fps), 0);
    EXPECT_EQ(a->codec_type, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(a->codec_id, AV_CODEC_ID_AAC);
    EXPECT_EQ(a->sample_rate, 48000);
    EXPECT_EQ(d->codec_type, AVMEDIA_TYPE_DATA);
    double seconds = double(in->duration) / AV_TIME_BASE;
    // The tolerance is needed for NTSC: 2 seconds come to 60 whole frames, which last 60 * 1001 /
    // 30000 = 2.002 seconds.
    EXPECT_NEAR(seconds, c.seconds, 0.05);

    int64_t video_packets = 0;
    AVPacket *pkt = av_packet_alloc();
    while (av_read_frame(in.get(), pkt) >= 0) {
        video_packets += pkt->stream_index == 0;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    // av_rescale rounds to the nearest whole frame: 2 * 30000 / 1001 is 59.94 and becomes 60.
    EXPECT_EQ(video_packets, av_rescale(c.seconds, c.fps.num, c.fps.den));
}

// Finds the blocks in two independent ways, through the box walk and through FFmpeg's packet
// positions, and requires the same list in the same order. The bytes at those offsets are then
// parsed and checked.
TEST_P(RecordingTest, TelemetryBlocksSitAtTheThirdTracksChunkOffsets) {
    const Case &c = GetParam();
    const std::string &path = recording(c);
    std::vector<uint32_t> chunks = third_track_chunk_offsets(path);
    ASSERT_EQ(chunks.size(), size_t(c.seconds)) << "one block per second";

    Input in = open_input(path);
    ASSERT_TRUE(in);
    std::vector<int64_t> positions;
    AVPacket *pkt = av_packet_alloc();
    while (av_read_frame(in.get(), pkt) >= 0) {
        if (pkt->stream_index == 2) {
            positions.push_back(pkt->pos);
            EXPECT_EQ(pkt->size, 256);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    EXPECT_EQ(positions, std::vector<int64_t>(chunks.begin(), chunks.end()));

    std::vector<uint8_t> bytes = read_file(path);
    const int32_t start = int32_t(*recgen::parse_start(kStart));
    for (size_t k = 0; k < chunks.size(); ++k) {
        SCOPED_TRACE("block " + std::to_string(k));
        // Must come before the parse, which reads 256 bytes from this offset.
        ASSERT_LE(chunks[k] + 256u, bytes.size());
        Block b = parse_block(&bytes[chunks[k]], 256);
        EXPECT_EQ(b.udt, 1);
        ASSERT_EQ(b.acc.size(), 5u);
        ASSERT_EQ(b.gps.size(), 1u);
        // The records add up to 222 bytes, so the check below covers the remaining 34 bytes of the
        // block.
        EXPECT_EQ(b.parsed, 7u + 5 * 35 + 40);
        EXPECT_TRUE(b.rest_zero);
        for (size_t j = 0; j < b.acc.size(); ++j) {
            EXPECT_EQ(b.acc[j].seconds, start + int32_t(k));
            // The five samples are spread evenly over the second, at 0, 200000, 400000, 600000 and
            // 800000 microseconds.
            EXPECT_EQ(b.acc[j].micros, int32_t(j) * 200000);
            EXPECT_NEAR(b.acc[j].z, 1.0, 0.2);
        }
        EXPECT_EQ(b.gps[0].seconds, start + int32_t(k));
        EXPECT_EQ(b.gps[0].micros, 0);
        EXPECT_TRUE(b.gps[0].status == 'A' || b.gps[0].status == 'V');
    }
}

TEST_P(RecordingTest, EveryFrameShowsItsOwnNumber) {
    const Case &c = GetParam();
    const int64_t frames = av_rescale(c.seconds, c.fps.num, c.fps.den);
    // Must be ascending and without repeats, since the decoder only moves forward and one frame
    // can match one entry. The shortest case has 50 frames and gives 0, 1, 25 and 49.
    std::vector<int64_t> wanted = {0, 1, frames / 2, frames - 1};
    int64_t index = 0;
    size_t next = 0;
    decode(recording(c), AVMEDIA_TYPE_VIDEO, [&](AVFrame *f) {
        if (next < wanted.size() && index == wanted[next]) {
            SCOPED_TRACE("frame " + std::to_string(index));
            EXPECT_EQ(f->format, AV_PIX_FMT_YUV420P);
            EXPECT_EQ(overlay_mismatches(f, c, index), 0);
            // The check tells neighbours apart, or it would prove nothing.
            EXPECT_GT(overlay_mismatches(f, c, index == 0 ? 1 : index - 1), 0);
            ++next;
        }
        // Counts every decoded frame, not just the wanted ones, so the final value is also the
        // length of the video.
        ++index;
        return true;
    });
    // Fails if a wanted frame did not come up, and also if decoding stopped before the first
    // frame.
    EXPECT_EQ(next, wanted.size());
    EXPECT_EQ(index, frames);
}

TEST_P(RecordingTest, AudioIsTheChannelsTone) {
    const Case &c = GetParam();
    std::vector<float> samples;
    int rate = 0;
    decode(recording(c), AVMEDIA_TYPE_AUDIO, [&](AVFrame *f) {
        EXPECT_EQ(f->format, AV_SAMPLE_FMT_FLTP);
        rate = f->sample_rate;
        // Planar samples keep each sound channel in its own plane, so this reads the first channel
        // only.
        const float *p = reinterpret_cast<const float *>(f->data[0]);
        samples.insert(samples.end(), p, p + f->nb_samples);
        return true;
    });
    ASSERT_EQ(rate, 48000);
    ASSERT_GT(samples.size(), size_t(rate));
    // Upward zero crossings over one second away from the encoder's edges.
    int crossings = 0;
    // The window is one second long and starts a quarter of a second in, at sample 12000 for 48
    // kHz.
    for (size_t i = size_t(rate / 4); i < size_t(rate / 4 + rate); ++i)
        crossings += samples[i] < 0 && samples[i + 1] >= 0;
    // A tone crosses zero upwards once per period, so a one-second count is its frequency: 440,
    // 660 and 880 Hz for channels 1, 2 and 3. The margin of 3 allows for periods cut at the
    // window's ends and for coding noise.
    EXPECT_NEAR(crossings, 220.0 * (c.channel + 1), 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.label); });

TEST(RecordingOptions, ImpossibleRequestsAreRefusedBeforeAnyFileIsMade) {
    struct Bad {
        const char *what;
        recgen::RecordingOptions o;
    };
    // Each entry starts from the default options and spoils one value, so a refusal can be put
    // down to that value.
    std::vector<Bad> bad(6);
    bad[0] = {"channel 0", {}};
    bad[0].o.channel = 0;
    bad[1] = {"channel 4", {}};
    bad[1].o.channel = 4;
    bad[2] = {"odd width", {}};
    // The pictures are YUV 4:2:0, whose colour planes have half the width, so the width must be
    // even.
    bad[2].o.width = 321;
    bad[3] = {"no seconds", {}};
    bad[3].o.seconds = 0;
    bad[4] = {"zero fps", {}};
    bad[4].o.fps = {0, 1};
    bad[5] = {"negative bit rate", {}};
    bad[5].o.camera = true;
    bad[5].o.bit_rate = -1;
    fs::path path = test_dir() / "bad.mp4";
    for (const Bad &b : bad) {
        EXPECT_THROW(recgen::write_recording(path.string(), b.o), std::invalid_argument) << b.what;
        // No other test here writes this name, and the folder belongs to this process, so a file
        // found here would come from a refused request.
        EXPECT_FALSE(fs::exists(path)) << b.what;
    }
}

// Camera pictures cost what dashcam footage costs: their video lands in the
// bit-rate range of the camera it stands for, where flat pictures of the
// same size take a small fraction of it.
TEST(CameraFootage, VideoRunsAtADashcamsBitRate) {
    struct Size {
        int width, height;
        double low_mbits, high_mbits;
        recgen::VideoCodec codec = recgen::VideoCodec::H264;
    };
    for (Size size :
         {Size{1280, 720, 4, 8}, Size{1920, 1080, 8, 15}, Size{1280, 720, 4, 8, recgen::VideoCodec::Hevc}}) {
        SCOPED_TRACE(std::to_string(size.width) + (size.codec == recgen::VideoCodec::Hevc ? " H.265" : " H.264"));
        double mbits[2] = {};
        // The flag doubles as the index into mbits: 0 for flat pictures, 1 for camera pictures.
        for (bool camera : {false, true}) {
            recgen::RecordingOptions o;
            o.width = size.width;
            o.height = size.height;
            o.seconds = 2;
            o.camera = camera;
            o.codec = size.codec;
            std::string path = (test_dir() / ("camera-" + std::to_string(camera) + ".mp4")).string();
            recgen::write_recording(path, o);
            Input in = open_input(path);
            ASSERT_TRUE(in);
            int index = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
            ASSERT_GE(index, 0);
            int64_t bytes = 0;
            AVPacket *pkt = av_packet_alloc();
            while (av_read_frame(in.get(), pkt) >= 0) {
                // Sound and telemetry are left out, so the result is the rate of the video alone.
                if (pkt->stream_index == index)
                    bytes += pkt->size;
                av_packet_unref(pkt);
            }
            av_packet_free(&pkt);
            // Bytes to megabits per second: 1500000 bytes over 2 seconds are 6 Mbit/s.
            mbits[camera] = double(bytes) * 8 / o.seconds / 1e6;
        }
        EXPECT_GE(mbits[1], size.low_mbits);
        EXPECT_LE(mbits[1], size.high_mbits);
        // Flat pictures must stay below 1 Mbit/s at 1280x720 and below 2 Mbit/s at 1920x1080.
        EXPECT_LT(mbits[0], size.low_mbits / 4) << "flat pictures must stay cheap";
    }
}

TEST(Overlay, LinesNameChannelFrameAndTime) {
    struct Row {
        int channel;
        int64_t frame;
        AVRational fps;
        std::vector<std::string> lines;
    };
    // Times are cut to the millisecond, not rounded: frame 1799 at 30 fps is 59.9667 seconds and
    // shows 59.966. Minutes run on past 59, so frame 108000 shows 60:00.000.
    const Row rows[] = {
        {1, 0, {30, 1}, {"CH1", "F 000000", "T 00:00.000"}},
        {2, 47, {25, 1}, {"CH2", "F 000047", "T 00:01.880"}},
        {3, 1, {30000, 1001}, {"CH3", "F 000001", "T 00:00.033"}},
        {1, 1799, {30, 1}, {"CH1", "F 001799", "T 00:59.966"}},
        {2, 3600 * 30, {30, 1}, {"CH2", "F 108000", "T 60:00.000"}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(recgen::overlay_lines(r.channel, r.frame, r.fps), r.lines) << r.frame;
    // A character missing from the font would leave a gap in the picture, so each one used in
    // these lines must have a glyph.
    for (const Row &r : rows)
        for (const std::string &line : r.lines)
            for (char ch : line)
                EXPECT_TRUE(recgen::has_glyph(ch)) << "no glyph for '" << ch << "'";
}

TEST(Overlay, TextFitsInsideEveryFrameSize) {
    const std::pair<int, int> sizes[] = {{320, 180}, {1280, 720}, {1920, 1080}, {176, 144}, {640, 480}};
    for (auto [w, h] : sizes) {
        recgen::TextLayout layout = recgen::overlay_layout(w, h);
        // The last cell of the longest line and of the last line.
        recgen::PixelBox corner = recgen::cell_box(layout, 2, 10, recgen::kGlyphColumns - 1, recgen::kGlyphRows - 1);
        EXPECT_LE(corner.x + corner.width, w) << w << "x" << h;
        EXPECT_LE(corner.y + corner.height, h) << w << "x" << h;
        // Of the sizes above only 176x144 has fewer than 180 rows and may go down to a scale of 2.
        EXPECT_GE(layout.scale, h >= 180 ? 4 : 2) << "too small to read in a screenshot";
    }
}

} // namespace
