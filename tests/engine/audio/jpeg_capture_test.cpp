// Still images: the capture file's name and the JPEG written for a picture.
#include "audio_test_media.h"
#include "jpeg_capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace dashview::audio_test {
namespace {

TEST(CaptureFileName, NamesTheChannelFromOneAndFitsTheLimit) {
    struct Case {
        std::string prefix;
        int channel;
        std::string name; // empty: refused
    };
    // The suffix "_C1.jpg" has 7 bytes, so 252 + 7 = 259 is the longest name accepted and 253 + 7
    // = 260 is refused. Channel 9 gives "_C10.jpg", 8 bytes, which brings the 252-byte prefix to
    // 260 as well.
    const std::string fits(252, 'p');
    const std::string too_long(253, 'p');
    const Case cases[] = {
        {"D:/shots/20240101_120000", 0, "D:/shots/20240101_120000_C1.jpg"},
        {"shot", 1, "shot_C2.jpg"},
        {"shot", 2, "shot_C3.jpg"},
        {"", 0, "_C1.jpg"},
        {fits, 0, fits + "_C1.jpg"},
        {too_long, 0, ""},
        {fits, 9, ""}, // a two-digit channel needs one more byte
    };
    for (const Case &c : cases)
        EXPECT_EQ(capture_file_name(c.prefix, c.channel), c.name)
            << c.prefix.size() << "-byte prefix, channel " << c.channel;
}

std::vector<uint8_t> read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which decode_jpeg turns into null.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes a JPEG file with FFmpeg's own decoder.
FramePtr decode_jpeg(const std::filesystem::path &path) {
    std::vector<uint8_t> bytes = read_file(path);
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    CodecPtr dec(avcodec_alloc_context3(codec));
    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!dec || avcodec_open2(dec.get(), codec, nullptr) < 0 || bytes.empty() ||
        av_new_packet(pkt.get(), int(bytes.size())) < 0)
        return nullptr;
    // The bytes are copied into a packet from av_new_packet because FFmpeg's decoders need padding
    // behind the data, which the vector does not have.
    std::memcpy(pkt->data, bytes.data(), bytes.size());
    if (avcodec_send_packet(dec.get(), pkt.get()) < 0)
        return nullptr;
    // Announces the end of input, so that a decoder working with a delay still hands over the
    // single picture.
    avcodec_send_packet(dec.get(), nullptr);
    if (avcodec_receive_frame(dec.get(), frame.get()) < 0)
        return nullptr;
    return frame;
}

// Each test gets its own decoder and its own decoded first picture, so it may change them, as the
// time base test does, without affecting the others. Only the recording behind them is shared.
class SaveJpeg : public ::testing::Test {
protected:
    void SetUp() override {
        decoder = rec.open_decoder(rec.video_stream());
        ASSERT_NE(decoder, nullptr);
        picture = rec.first_picture(decoder.get());
        ASSERT_NE(picture, nullptr);
        // The luma comparison reads plane 0 as one byte per pixel, which holds for this format but
        // not for every other.
        ASSERT_EQ(picture->format, AV_PIX_FMT_YUV420P) << "the recordings' pictures";
    }

    std::filesystem::path file(const std::string &name) const { return scratch_dir() / name; }

    const Recording &rec = recording();
    CodecPtr decoder;
    FramePtr picture;
};

TEST_F(SaveJpeg, WritesThePictureAsItIs) {
    const auto path = file("picture_C1.jpg");
    // Noted before the call, so that a change made to the caller's frame would show afterwards.
    const int64_t pts = picture->pts;
    ASSERT_EQ(save_jpeg(decoder.get(), path.c_str(), picture.get()), 1);
    EXPECT_EQ(picture->format, AV_PIX_FMT_YUV420P) << "the caller's picture is left alone";
    EXPECT_EQ(picture->pts, pts);

    FramePtr back = decode_jpeg(path);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->width, picture->width);
    ASSERT_EQ(back->height, picture->height);
    // The same luma values come back (no range conversion), give or take the
    // JPEG's rounding at its finest quantiser; the encoder's default rate
    // control already errs about twice as much.
    double total = 0;
    // The mean and the worst error catch different faults. Luma that is off by one everywhere has
    // a worst error of only 1 but a mean of 1.0, well over the 0.3 allowed; a single badly wrong
    // pixel hardly moves the mean but exceeds 14.
    int worst = 0;
    for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x) {
            // Rows may be padded beyond the visible width, and differently in the two frames, so
            // each is stepped by its own linesize.
            const int a = picture->data[0][y * picture->linesize[0] + x];
            const int b = back->data[0][y * back->linesize[0] + x];
            total += std::abs(a - b);
            worst = std::max(worst, std::abs(a - b));
        }
    EXPECT_LT(total / (picture->width * picture->height), 0.3);
    EXPECT_LE(worst, 14);
}

TEST_F(SaveJpeg, ReplacesAnExistingFile) {
    const auto path = file("replaced_C1.jpg");
    // The temporary stream closes at the end of this statement, so the whole 1 MiB is written
    // before save_jpeg runs. Overwriting without truncating would leave the size at 1 MiB and an
    // 'x' at the end, failing both the size check and the check for the end marker FF D9.
    std::ofstream(path, std::ios::binary) << std::string(1 << 20, 'x');
    ASSERT_EQ(save_jpeg(decoder.get(), path.c_str(), picture.get()), 1);
    const std::vector<uint8_t> bytes = read_file(path);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_LT(bytes.size(), size_t(1 << 20)) << "nothing of the old file is left";
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
    EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);
}

TEST_F(SaveJpeg, ReportsAFileItCannotWriteWithItsCause) {
    // Opening a file in a folder that does not exist gives ENOENT; opening the scratch folder
    // itself for writing gives EISDIR.
    const auto missing_folder = file("no-such-folder") / "shot_C1.jpg";
    const std::pair<std::filesystem::path, int> cases[] = {{missing_folder, ENOENT}, {scratch_dir(), EISDIR}};
    for (const auto &[path, cause] : cases) {
        // Starts at a value that is neither expected cause, so an error left unset is noticed.
        int error = -1;
        EXPECT_EQ(save_jpeg(decoder.get(), path.c_str(), picture.get(), {}, &error), 0) << path;
        EXPECT_EQ(error, cause) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(missing_folder));
}

// FFmpeg's own JPEG reader finds the moment where image viewers look for it.
TEST_F(SaveJpeg, TheMomentGoesIntoTheExifOfTheFile) {
    const auto path = file("tagged_C2.jpg");
    StillTags tags;
    tags.date_time_original = "2024:05:17 08:30:12";
    tags.sub_sec_time_original = "345";
    tags.description = "20240517_083000_NF, camera 2, picture time 0:12.345";
    ASSERT_EQ(save_jpeg(decoder.get(), path.c_str(), picture.get(), tags), 1);
    FramePtr back = decode_jpeg(path);
    ASSERT_NE(back, nullptr);
    auto tag = [&](const char *name) {
        const AVDictionaryEntry *e = av_dict_get(back->metadata, name, nullptr, 0);
        // av_dict_get returns null for an absent tag, and a std::string must not be built from
        // null; the placeholder also makes the failure message readable.
        return e ? std::string(e->value) : std::string("(none)");
    };
    EXPECT_EQ(tag("DateTimeOriginal"), tags.date_time_original);
    EXPECT_EQ(tag("SubSecTimeOriginal"), tags.sub_sec_time_original);
    EXPECT_EQ(tag("ImageDescription"), tags.description);
    EXPECT_EQ(back->width, picture->width) << "the picture is whole";
}

TEST(ExifSegment, PlacedAfterSoiAndJfifOnlyIntoAJpeg) {
    StillTags tags;
    tags.description = "x";
    const std::vector<uint8_t> segment = exif_segment(tags);
    ASSERT_GE(segment.size(), 10u);
    EXPECT_EQ(segment[0], 0xFF);
    EXPECT_EQ(segment[1], 0xE1);
    // The length is big-endian and counts its own two bytes but not the two of the marker, hence
    // the whole size minus 2.
    EXPECT_EQ(size_t(segment[2]) << 8 | segment[3], segment.size() - 2);
    EXPECT_TRUE(exif_segment({}).empty());
    // A 16-bit length reaches 65535 at most, so 70000 bytes of description cannot fit; the result
    // is then empty, not cut short.
    EXPECT_TRUE(exif_segment({"", "", std::string(70000, 'd')}).empty()) << "more than one segment holds";

    const std::vector<uint8_t> bare{0xFF, 0xD8, 0xFF, 0xDB, 1};
    // Start of image takes 2 bytes, the APP0 marker 2 more, and its length of 4 covers itself plus
    // 'J' and 'F': 2 + 2 + 4 = 8, where the new segment belongs. Without APP0 it goes straight
    // after the first 2 bytes, and data that does not begin with FF D8 comes back unchanged.
    const std::vector<uint8_t> jfif{0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xDB};
    const std::vector<uint8_t> other{'P', 'N', 'G'};
    const struct {
        const std::vector<uint8_t> &in;
        size_t at; // where the segment goes; npos: nowhere
    } cases[] = {{bare, 2}, {jfif, 8}, {other, std::string::npos}};
    for (const auto &c : cases) {
        const std::vector<uint8_t> out = insert_segment(c.in.data(), c.in.size(), segment);
        if (c.at == std::string::npos) {
            EXPECT_EQ(out, c.in);
            continue;
        }
        std::vector<uint8_t> expected(c.in.begin(), c.in.begin() + std::ptrdiff_t(c.at));
        expected.insert(expected.end(), segment.begin(), segment.end());
        expected.insert(expected.end(), c.in.begin() + std::ptrdiff_t(c.at), c.in.end());
        EXPECT_EQ(out, expected) << "at " << c.at;
    }
}

TEST_F(SaveJpeg, DecoderWithoutTimeBaseStillEncodes) {
    // FFmpeg's video encoders need a positive time base, so this value cannot simply be handed on
    // to one.
    decoder->time_base = AVRational{0, 1};
    const auto path = file("no_time_base_C1.jpg");
    ASSERT_EQ(save_jpeg(decoder.get(), path.c_str(), picture.get()), 1);
    EXPECT_NE(decode_jpeg(path), nullptr);
}

} // namespace
} // namespace dashview::audio_test
