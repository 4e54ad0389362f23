// Where a picture lands in its pane and how brightness is laid over it.
#include "display_geometry.h"

#include <gtest/gtest.h>

namespace dashview {
namespace {

struct PlacementCase {
    const char *what;
    int pane_w, pane_h, pic_w, pic_h, sar_num, sar_den;
    DisplayRect expected;
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

// A side computed from the aspect ratio is even; a side that takes the
// pane's whole length keeps it.
TEST_P(Placement, KeepsTheAspectCentred) {
    const PlacementCase &c = GetParam();
    DisplayRect r = picture_rect(0, 0, c.pane_w, c.pane_h, c.pic_w, c.pic_h, c.sar_num, c.sar_den);
    EXPECT_EQ(r, c.expected) << c.what << ": got " << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(
        PlacementCase{"same aspect fills the pane", 320, 180, 320, 180, 1, 1, {0, 0, 320, 180}},
        PlacementCase{"16:9 in 4:3 is letter-boxed", 320, 240, 320, 180, 1, 1, {0, 30, 320, 180}},
        PlacementCase{"4:3 in 16:9 is pillar-boxed", 320, 180, 640, 480, 1, 1, {40, 0, 240, 180}},
        PlacementCase{"unknown sample aspect counts as square", 320, 240, 320, 180, 0, 1, {0, 30, 320, 180}},
        PlacementCase{"negative sample aspect counts as square", 320, 240, 320, 180, -4, 3, {0, 30, 320, 180}},
        PlacementCase{"anamorphic pixels widen the picture", 400, 300, 360, 288, 16, 11, {0, 40, 400, 220}},
        // 101 x 16/9 = 179.6 rounds to 180; the height stays the pane's.
        PlacementCase{"odd pane height", 400, 101, 1920, 1080, 1, 1, {110, 0, 180, 101}},
        // 99 x 16/9 = 176: exactly even already; 97 x 16/9 = 172.4 -> 172.
        PlacementCase{"rounded width loses its lowest bit", 400, 97, 1920, 1080, 1, 1, {114, 0, 172, 97}},
        PlacementCase{"computed height loses its lowest bit", 301, 400, 1920, 1080, 1, 1, {0, 116, 301, 168}},
        PlacementCase{"a pane of nothing still gives one pixel", 0, 0, 320, 180, 1, 1, {0, 0, 1, 1}}));

TEST(Placement, OffsetsByThePaneOrigin) {
    DisplayRect r = picture_rect(10, 20, 320, 240, 320, 180, 1, 1);
    EXPECT_EQ(r, (DisplayRect{10, 50, 320, 180}));
}

TEST(Brightness, ModulatesBelowAndAddsAboveTheMiddle) {
    struct Case {
        int b;
        BrightnessBlend blend;
        int grey;
    } cases[] = {{0, BrightnessBlend::kModulate, 50},
                 {49, BrightnessBlend::kModulate, 246},
                 {50, BrightnessBlend::kNone, 0},
                 {51, BrightnessBlend::kAdd, 4},
                 {100, BrightnessBlend::kAdd, 200}};
    for (const Case &c : cases) {
        BrightnessOverlay o = brightness_overlay(c.b);
        EXPECT_EQ(o.blend, c.blend) << c.b;
        if (c.blend != BrightnessBlend::kNone) {
            EXPECT_EQ(o.grey, c.grey) << c.b;
        }
    }
}

} // namespace
} // namespace dashview
