// Pictures through conversions and files: decoded pictures keep their
// levels, PNG keeps every pixel, and a frame still reads after the JPEG
// compression a still capture goes through.
#include <fstream>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "frame_reader.h"
#include "overlay.hpp"
#include "rgb_image.h"
#include "test_frames.h"

namespace displaytest {
namespace {

// `frame` as a JPEG file made by FFmpeg's encoder at quantiser `q` (2 best).
std::filesystem::path write_jpeg(const AVFrame *frame, int q, const std::string &name) {
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        throw std::runtime_error("no MJPEG encoder");
    recgen::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    ctx->width = frame->width;
    ctx->height = frame->height;
    ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    ctx->time_base = {1, 25};
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * q;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        throw std::runtime_error("cannot open the MJPEG encoder");
    // Same planes; the full-range label only changes the contrast it decodes to.
    recgen::FramePtr full(av_frame_clone(frame));
    full->format = AV_PIX_FMT_YUVJ420P;
    full->quality = ctx->global_quality;
    recgen::PacketPtr packet(av_packet_alloc());
    if (avcodec_send_frame(ctx.get(), full.get()) < 0 || avcodec_receive_packet(ctx.get(), packet.get()) < 0)
        throw std::runtime_error("MJPEG encoding failed");
    std::filesystem::path path = scratch_dir() / (name + ".jpg");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(packet->data), packet->size);
    return path;
}

// The same samples mean other levels in limited (video) and full (JPEG)
// range; converting with the wrong one makes captures look washed out.
struct RangeCase {
    const char *name;
    AVPixelFormat format;
    AVColorRange range;
    double ink, background; // luma after conversion
};

const RangeCase kRangeCases[] = {
    {"limited", AV_PIX_FMT_YUV420P, AVCOL_RANGE_UNSPECIFIED, 255, (40 - 16) * 255 / 219.0},
    {"full_by_range", AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, 235, 40},
    {"full_by_format", AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_UNSPECIFIED, 235, 40},
};

TEST(RgbFromFrame, KeepsTheLevelsOfEachRange) {
    recgen::FramePtr frame = painted_frame(320, 180, 1, 0, {30, 1});
    // The top of the 'C' of "CH1" is ink; the corner is background.
    recgen::PixelBox ink = recgen::cell_box(recgen::overlay_layout(320, 180), 0, 0, 1, 0);
    for (const RangeCase &c : kRangeCases) {
        SCOPED_TRACE(c.name);
        frame->format = c.format;
        frame->color_range = c.range;
        RgbImage img = rgb_from_frame(frame.get());
        ASSERT_FALSE(img.empty());
        EXPECT_NEAR(mean_luma(img, {ink.x, ink.y, ink.width, ink.height}), c.ink, 2);
        EXPECT_NEAR(luma(pixel(img, 0, 0)), c.background, 2);
    }
}

TEST(ImageFiles, PngKeepsEveryPixel) {
    recgen::FramePtr frame = painted_frame(320, 180, 2, 77, {30, 1});
    RgbImage img = rgb_from_frame(frame.get());
    fill_rect(img, {0, 0, 3, 1}, {1, 2, 3}); // unequal components: catches channel order
    std::string path = (scratch_dir() / "kept.png").string(), why;
    ASSERT_TRUE(save_png(img, path, &why)) << why;
    std::optional<RgbImage> back = load_image(path, &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->width, img.width);
    EXPECT_EQ(back->height, img.height);
    EXPECT_TRUE(back->rgb == img.rgb);
}

TEST(ImageFiles, WhatIsNoImageDoesNotLoad) {
    std::string text = (scratch_dir() / "note.png").string(), why;
    std::ofstream(text) << "not a picture";
    EXPECT_FALSE(load_image(text, &why));
    EXPECT_NE(why.find(text), std::string::npos) << why;
    EXPECT_FALSE(load_image((scratch_dir() / "missing.jpg").string(), &why));
}

struct JpegCase {
    const char *name;
    int width, height, q;
};

void PrintTo(const JpegCase &c, std::ostream *os) {
    *os << c.name;
}

class JpegFrameTest : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegFrameTest, FrameReadsAfterJpegRoundTrip) {
    const JpegCase &c = GetParam();
    recgen::FramePtr frame = painted_frame(c.width, c.height, 3, 2468, {30, 1});
    std::string why;
    std::optional<RgbImage> img = load_image(write_jpeg(frame.get(), c.q, c.name).string(), &why);
    ASSERT_TRUE(img) << why;
    ASSERT_EQ(img->width, c.width);
    ASSERT_EQ(img->height, c.height);
    std::optional<FrameInfo> info = read_frame(*img, {0, 0, c.width, c.height}, c.width, c.height);
    ASSERT_TRUE(info) << ::testing::PrintToString(read_text(*img, {0, 0, c.width, c.height}, c.width, c.height)) << "\n"
                      << keep_for_inspection(*img, c.name);
    EXPECT_EQ(*info, painted_info(3, 2468, {30, 1}));
}

const JpegCase kJpegCases[] = {
    {"small_fine", 320, 180, 2},
    {"small_coarse", 320, 180, 12},
    {"large_fine", 1280, 720, 2},
    {"large_coarse", 1280, 720, 24},
};

INSTANTIATE_TEST_SUITE_P(Painted, JpegFrameTest, ::testing::ValuesIn(kJpegCases),
                         [](const ::testing::TestParamInfo<JpegCase> &info) { return info.param.name; });

} // namespace
} // namespace displaytest
