// The picture of a paused slot: still-image captures of it, and the flip,
// mirror and brightness the user can put on it.
#include "playback_kit.h"

#include <cstdlib>
#include <string>

#include "xvfb_server.h"

#include <filesystem>
#include <thread>

namespace playback {
namespace {

constexpr int kSeconds = 3;
constexpr int64_t kFrame = kFps; // where the slot is paused: 1 s in

// Opens the channels marked, pauses on kFrame and waits until it is shown.
void pause_on_frame(Bench &bench, const std::array<bool, 3> &open,
                    recgen::VideoCodec codec = recgen::VideoCodec::H264) {
    std::array<std::string, 3> paths;
    for (int ch = 0; ch < 3; ++ch)
        if (open[size_t(ch)])
            paths[size_t(ch)] = recording(ch + 1, kSeconds, 0, codec);
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play(paths));
    ASSERT_NO_FATAL_FAILURE(bench.seek_paused(1000));
    for (size_t pane = 0; pane < 3; ++pane)
        if (open[pane]) {
            ASSERT_TRUE(bench.wait_frame_number(pane, kFrame)) << "pane " << pane;
        }
}

struct CaptureCase {
    const char *name;
    std::array<bool, 3> open;
    recgen::VideoCodec codec;
};

class Capture : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(Capture, WritesTheShownFrameOfEachOpenChannel) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    const std::array<bool, 3> open = GetParam().open;
    const recgen::VideoCodec codec = GetParam().codec;
    Bench bench;
    ASSERT_NO_FATAL_FAILURE(pause_on_frame(bench, open, codec));
    // Named after the case: the cases share the scratch folder.
    const std::string prefix = scratch_path(std::string("capture_") + GetParam().name);
    ASSERT_EQ(bench.engine.Capture(prefix), 1);

    for (int ch = 0; ch < 3; ++ch) {
        const std::string file = prefix + "_C" + std::to_string(ch + 1) + ".jpg";
        if (!open[size_t(ch)])
            continue;
        // The file is written at the next refresh, after the command returned.
        std::optional<RgbImage> shot;
        EXPECT_TRUE(poll_until([&] { return (shot = displaytest::load_image(file)).has_value(); }))
            << file << " never appeared";
        if (!shot)
            continue;
        auto f = displaytest::read_frame(*shot, {0, 0, shot->width, shot->height}, kWidth, kHeight);
        ASSERT_TRUE(f) << file << " shows no frame";
        EXPECT_EQ(f->channel, ch + 1);
        EXPECT_EQ(f->frame, kFrame);
        // The capture keeps the decoded planes as they are, labelled full range.
        RgbImage reference = decoded_frame(recording(ch + 1, kSeconds, 0, codec), kFrame, true);
        EXPECT_LT(mean_abs_luma_difference(*shot, reference), 3.0) << file;
    }
    for (int ch = 0; ch < 3; ++ch)
        if (!open[size_t(ch)]) {
            EXPECT_FALSE(std::filesystem::exists(prefix + "_C" + std::to_string(ch + 1) + ".jpg"));
        }

    // Capturing does not set the slot going again.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(bench.engine.GetState(), dashview::STATE_PAUSED);
    for (size_t pane = 0; pane < 3; ++pane)
        if (open[pane]) {
            auto f = bench.frame_on(pane);
            EXPECT_TRUE(f && f->frame == kFrame) << "pane " << pane;
        }
}

INSTANTIATE_TEST_SUITE_P(Slots, Capture,
                         ::testing::Values(CaptureCase{"AllChannels", {true, true, true}, recgen::VideoCodec::H264},
                                           CaptureCase{"FirstAndThird", {true, false, true}, recgen::VideoCodec::H264},
                                           CaptureCase{
                                               "AllChannelsH265", {true, true, true}, recgen::VideoCodec::Hevc}),
                         [](const auto &info) { return std::string(info.param.name); });

using displaytest::RgbPixel;
using Transform = std::function<RgbPixel(const RgbImage &, int, int)>;

RgbImage transformed(const RgbImage &img, const Transform &f) {
    RgbImage out(img.width, img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            RgbPixel p = f(img, x, y);
            uint8_t *o = &out.rgb[size_t(y * img.width + x) * 3];
            o[0] = p.r, o[1] = p.g, o[2] = p.b;
        }
    return out;
}

RgbPixel same(const RgbImage &img, int x, int y) {
    return displaytest::pixel(img, x, y);
}
RgbPixel upside_down(const RgbImage &img, int x, int y) {
    return displaytest::pixel(img, x, img.height - 1 - y);
}
RgbPixel left_right(const RgbImage &img, int x, int y) {
    return displaytest::pixel(img, img.width - 1 - x, y);
}
// Brightness below neutral multiplies by a grey, above it adds one.
Transform scaled_by(int grey) {
    return [grey](const RgbImage &img, int x, int y) {
        RgbPixel p = displaytest::pixel(img, x, y);
        auto m = [grey](uint8_t v) { return uint8_t(v * grey / 255); };
        return RgbPixel{m(p.r), m(p.g), m(p.b)};
    };
}
Transform raised_by(int grey) {
    return [grey](const RgbImage &img, int x, int y) {
        RgbPixel p = displaytest::pixel(img, x, y);
        auto a = [grey](uint8_t v) { return uint8_t(std::min(255, v + grey)); };
        return RgbPixel{a(p.r), a(p.g), a(p.b)};
    };
}

struct Look {
    const char *name;
    std::function<int(dashview::CFFMpeg &)> apply;
    std::array<Transform, 3> expected; // per pane, from the picture before
};

TEST(PictureLook, FlipMirrorAndBrightnessChangeWhatIsShown) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    Bench bench;
    ASSERT_NO_FATAL_FAILURE(pause_on_frame(bench, {true, true, true}));
    std::array<RgbImage, 3> plain;
    for (size_t pane = 0; pane < 3; ++pane)
        plain[pane] = bench.grab(pane);

    // Flip and mirror touch the channel named only; brightness every pane.
    const std::vector<Look> looks = {
        {"flip", [](auto &e) { return e.SetFlip(1, 1); }, {same, upside_down, same}},
        {"unflip", [](auto &e) { return e.SetFlip(1, 0); }, {same, same, same}},
        {"mirror", [](auto &e) { return e.SetMirror(2, 1); }, {same, same, left_right}},
        {"unmirror", [](auto &e) { return e.SetMirror(2, 0); }, {same, same, same}},
        {"darkest", [](auto &e) { return e.SetBrightness(0); }, {scaled_by(50), scaled_by(50), scaled_by(50)}},
        {"brightest", [](auto &e) { return e.SetBrightness(100); }, {raised_by(200), raised_by(200), raised_by(200)}},
        {"neutral", [](auto &e) { return e.SetBrightness(50); }, {same, same, same}},
    };
    for (const Look &look : looks) {
        SCOPED_TRACE(look.name);
        ASSERT_EQ(look.apply(bench.engine), 1);
        for (size_t pane = 0; pane < 3; ++pane) {
            RgbImage want = transformed(plain[pane], look.expected[pane]);
            double difference = 0;
            bool shown = poll_until(
                [&] {
                    difference = mean_abs_luma_difference(bench.grab(pane), want);
                    return difference < 1.5;
                },
                kShort);
            EXPECT_TRUE(shown) << "pane " << pane << " differs by " << difference << " on average";
        }
    }
}

} // namespace
} // namespace playback

namespace playback {
namespace {

// SDL hears nothing of a host window's new size; the host tells the engine,
// and the picture must then fill the new pane, not the old one's area.
TEST(PictureLook, AResizedPaneIsFilledAnew) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    Bench bench(Sound::kNone, {{0, 0, kWidth, kHeight}}, 2 * kWidth, 2 * kHeight);
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play({recording(1, 4), "", ""}));
    ASSERT_EQ(bench.engine.SeekPaused(1000), 1);
    ASSERT_TRUE(bench.wait_frame_number(0, kFps));

    struct Size {
        int width, height;
        PixelRect picture; // where the 16:9 picture lands, aspect kept
    } sizes[] = {{400, 180, {40, 0, 320, 180}}, {2 * kWidth, 2 * kHeight, {0, 0, 640, 360}}};
    for (const Size &size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        bench.host.resize_pane(0, size.width, size.height);
        bench.engine.HostResized();
        std::optional<FrameInfo> f;
        PixelRect lit;
        bool placed = poll_until(
            [&] {
                RgbImage img = bench.grab(0);
                if (img.width != size.width || img.height != size.height)
                    return false;
                f = displaytest::read_frame(img, size.picture, kWidth, kHeight);
                lit = displaytest::content_bounds(img, 20);
                return f && std::abs(lit.x - size.picture.x) <= 2 &&
                       std::abs(lit.x + lit.width - size.picture.x - size.picture.width) <= 2 &&
                       std::abs(lit.y + lit.height - size.picture.y - size.picture.height) <= 2;
            },
            kShort);
        EXPECT_TRUE(placed) << "the picture covers " << lit.x << "," << lit.y << " " << lit.width << "x" << lit.height;
        ASSERT_TRUE(f);
        EXPECT_EQ(f->frame, kFps);
    }
}

} // namespace
} // namespace playback
