// Which picture a landing seek stops on, walking the pictures of a 30 fps
// recording up from the key frame before the target, as the decoder sees
// them: every picture before the target is dropped unseen, and the first
// one that is not must be the target itself.
#include "seek_landing.h"

#include <gtest/gtest.h>

#include <ostream>

namespace dashview {
namespace {

constexpr double kFrame = 1.0 / 30;

int64_t frame_ms(int64_t frame) {
    return int64_t(double(frame) * kFrame * 1000);
}

struct Case {
    const char *name;
    LandingTarget target;
    int64_t landing_frame;
};

std::ostream &operator<<(std::ostream &os, const Case &c) {
    return os << c.name;
}

class SeekLanding : public ::testing::TestWithParam<Case> {};

TEST_P(SeekLanding, TheFirstPictureNotDroppedIsTheTarget) {
    const Case &c = GetParam();
    const int64_t key_frame = c.target.target_ms / 1000 * 30; // a key frame every second
    int64_t frame = key_frame;
    while (before_target(c.target, frame_ms(frame)) && frame < key_frame + 90)
        ++frame;
    EXPECT_EQ(frame, c.landing_frame);
    EXPECT_TRUE(target_reached(c.target, frame_ms(frame)));
    for (int64_t f = key_frame; f < frame; ++f)
        EXPECT_FALSE(target_reached(c.target, frame_ms(f))) << "frame " << f << " would land early";
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, SeekLanding,
    ::testing::Values(
        // Backward and relative jumps: the picture nearest the target.
        Case{"PreciseOnAFrame", {2500, true, kFrame}, 75}, Case{"PreciseJustAfterAFrame", {2510, true, kFrame}, 75},
        Case{"PreciseJustBeforeAFrame", {2490, true, kFrame}, 75},
        Case{"PrecisePastHalfAFrame", {2517, true, kFrame}, 76}, Case{"PreciseOnAKeyFrame", {3000, true, kFrame}, 90},
        Case{"PreciseAtTheStart", {0, true, kFrame}, 0}, Case{"PreciseWithoutFrameRate", {2500, true, 0}, 74},
        // Forward jumps: the first picture at or after the target.
        Case{"ForwardOnAFrame", {2500, false, kFrame}, 75}, Case{"ForwardBetweenFrames", {2501, false, kFrame}, 76},
        Case{"ForwardAtTheStart", {0, false, kFrame}, 0}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// Pictures past the landing window are never dropped: the refresh decides
// what to do with them, as with pictures still queued from before a jump.
TEST(SeekLandingTest, OnlyPicturesBeforeTheTargetAreDropped) {
    for (LandingTarget t : {LandingTarget{2500, true, kFrame}, LandingTarget{2500, false, kFrame}}) {
        EXPECT_FALSE(before_target(t, 2500));
        EXPECT_FALSE(before_target(t, 4000));
        EXPECT_TRUE(before_target(t, 2000));
    }
    EXPECT_FALSE(target_reached({2500, true, kFrame}, 4000));
    EXPECT_TRUE(target_reached({2500, false, kFrame}, 4000));
}

} // namespace
} // namespace dashview
