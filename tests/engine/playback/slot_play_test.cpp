// Slots played from start to end: what each pane shows, what the main
// window is told, and what is heard.
#include "playback_kit.h"

#include "encoders.hpp"
#include "xvfb_server.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace playback {
namespace {

using dashview::PLAYER_END;
using dashview::PLAYER_POSITION;

// Reads every pane until the end is reported; the frame numbers each showed.
std::array<std::vector<int64_t>, 3> watch_until_end(const Bench &bench) {
    std::array<std::vector<int64_t>, 3> seen;
    bool screenshot_saved = false;
    const auto deadline = Clock::now() + kLong;
    while (!bench.reports.ends() && Clock::now() < deadline) {
        for (size_t pane = 0; pane < 3; ++pane) {
            if (auto f = bench.frame_on(pane)) {
                EXPECT_EQ(f->channel, int(pane) + 1) << "pane " << pane << " shows " << *f;
                seen[pane].push_back(f->frame);
            }
        }
        if (!screenshot_saved && std::all_of(seen.begin(), seen.end(), [](auto &s) { return s.size() > 3; })) {
            // For people to look at what the panes showed while playing.
            std::string why;
            EXPECT_TRUE(displaytest::save_png(bench.host.grab_window(), "engine_playback_panes.png", &why)) << why;
            screenshot_saved = true;
        }
    }
    return seen;
}

class SlotPlayCodec : public ::testing::TestWithParam<recgen::VideoCodec> {};

TEST_P(SlotPlayCodec, ThreePanesShowTheirChannelsUntilTheLongestEnds) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    // The longest channel is not the first, so the master must be chosen by length.
    const std::array<int, 3> seconds{2, 4, 3};
    const recgen::VideoCodec codec = GetParam();
    Bench bench;
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play(
        {recording(1, seconds[0], 0, codec), recording(2, seconds[1], 0, codec), recording(3, seconds[2], 0, codec)}));
    EXPECT_EQ(bench.engine.GetChannelCount(), 3);
    EXPECT_EQ(bench.engine.GetFirstChannel(), 0);
    EXPECT_EQ(bench.engine.GetMasterChannel(), 1);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(double(bench.engine.GetChannelDuration(ch)), seconds[size_t(ch)] * 1000.0, 100) << ch;
    EXPECT_EQ(bench.engine.GetDuration(), bench.engine.GetChannelDuration(1));

    auto seen = watch_until_end(bench);
    ASSERT_EQ(bench.reports.ends(), 1u) << "no end within " << kLong.count() << " s";
    for (size_t pane = 0; pane < 3; ++pane) {
        EXPECT_TRUE(std::is_sorted(seen[pane].begin(), seen[pane].end())) << "pane " << pane;
        std::set<int64_t> distinct(seen[pane].begin(), seen[pane].end());
        EXPECT_GE(distinct.size(), 5u) << "pane " << pane << " hardly moved";
    }
    // Shorter channels keep their last picture after their own end.
    for (size_t pane = 0; pane < 3; ++pane) {
        const int64_t last = seconds[pane] * kFps - 1;
        auto f = bench.wait_frame_number(pane, last);
        ASSERT_TRUE(f) << "pane " << pane << " shows no frame";
        EXPECT_EQ(f->frame, last) << "pane " << pane;
    }

    const auto reports = bench.reports.all();
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.back().code, PLAYER_END) << "reports after the end";
    const Report &final_position = reports[reports.size() - 2];
    EXPECT_EQ(final_position.code, PLAYER_POSITION);
    EXPECT_EQ(final_position.value, bench.engine.GetDuration());
    int64_t previous = 0;
    for (size_t i = 0; i + 2 < reports.size(); ++i) {
        ASSERT_EQ(reports[i].code, PLAYER_POSITION) << "report " << i;
        EXPECT_GE(reports[i].value - previous, 100) << "report " << i << " after " << previous;
        previous = reports[i].value;
    }
    EXPECT_LE(previous, final_position.value);
}

INSTANTIATE_TEST_SUITE_P(Codecs, SlotPlayCodec, ::testing::Values(recgen::VideoCodec::H264, recgen::VideoCodec::Hevc),
                         [](const auto &info) { return info.param == recgen::VideoCodec::Hevc ? "H265" : "H264"; });

TEST(SlotPlay, ASlotOfTheSecondChannelOnlyPlaysItsSound) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    Bench bench(Sound::kToFile);
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play({"", recording(2, 3), ""}));
    EXPECT_EQ(bench.engine.GetChannelCount(), 1);
    EXPECT_EQ(bench.engine.GetFirstChannel(), 1);
    EXPECT_EQ(bench.engine.GetMasterChannel(), 1);
    auto f = bench.wait_frame(1, [](const FrameInfo &) { return true; });
    ASSERT_TRUE(f) << "the second pane shows nothing";
    EXPECT_EQ(f->channel, 2);
    ASSERT_TRUE(bench.reports.wait_end());
    for (size_t unused : {0u, 2u})
        EXPECT_LT(displaytest::mean_luma(bench.grab(unused), {0, 0, kWidth, kHeight}), 1) << unused;
    bench.engine.Stop(); // closes the sound device, which completes the file

    const auto tone = sounding(read_samples(bench.sound_file()));
    ASSERT_GT(tone.size(), size_t(recgen::kAudioRate)) << "less than a second was heard";
    const double hz = recgen::tone_hz(2);
    // Its own tone, not another channel's (those are 220 Hz away) ...
    EXPECT_NEAR(tone_frequency(tone, recgen::kAudioRate), hz, hz * 0.1);
    // ... at its own pitch, not bent to catch up with the picture. Following
    // the picture may bend it by up to a tenth for a while, longer when a busy
    // machine starts the picture late, so most of the later half seconds must
    // be at pitch and none beyond the largest correction.
    const size_t half_second = recgen::kAudioRate / 2;
    int parts = 0, at_pitch = 0;
    for (size_t from = 2 * half_second; from + half_second <= tone.size(); from += half_second) {
        std::vector<int16_t> part(tone.begin() + long(from), tone.begin() + long(from + half_second));
        const double part_hz = tone_frequency(part, recgen::kAudioRate);
        EXPECT_NEAR(part_hz, hz, hz * 0.11) << "at " << double(from) / recgen::kAudioRate << " s of sound";
        ++parts;
        at_pitch += std::abs(part_hz - hz) <= hz * 0.03;
    }
    EXPECT_GT(2 * at_pitch, parts) << at_pitch << " of " << parts << " half seconds at the tone's pitch";
}

struct LetterBox {
    int pane_width, pane_height;
    PixelRect picture; // where the 16:9 picture must land
};

// Each pane of another shape.
TEST(SlotPlay, PicturesKeepTheirShapeInPanesOfAnotherShape) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    const std::vector<LetterBox> cases = {
        {320, 240, {0, 30, 320, 180}}, // bars above and below
        {480, 240, {27, 0, 426, 240}}, // bars at the sides; 427 wide made even
        {300, 300, {0, 66, 300, 168}}, // 169 high made even
    };
    std::vector<PixelRect> panes;
    int x = 0;
    for (const LetterBox &c : cases) {
        panes.push_back({x, 0, c.pane_width, c.pane_height});
        x += c.pane_width;
    }
    Bench bench(Sound::kNone, panes, x, 300);
    const std::string &file = recording(1, 3);
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play({file, file, file}));
    ASSERT_NO_FATAL_FAILURE(bench.seek_paused(1000));

    auto check = [&](size_t pane, PixelRect expected) {
        RgbImage img;
        bool placed = poll_until([&] {
            img = bench.grab(pane);
            auto f = displaytest::read_frame(img, expected, kWidth, kHeight);
            return displaytest::content_bounds(img, 8) == expected && f && f->frame == kFps;
        });
        EXPECT_TRUE(placed) << "pane " << pane << ": picture at " << displaytest::content_bounds(img, 8) << ", not "
                            << expected;
        auto f = displaytest::read_frame(img, expected, kWidth, kHeight);
        EXPECT_TRUE(f && f->frame == kFps) << "pane " << pane;
    };
    for (size_t pane = 0; pane < cases.size(); ++pane)
        check(pane, cases[pane].picture);
}

} // namespace
} // namespace playback
