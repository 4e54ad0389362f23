#include <gtest/gtest.h>

#include "slider_math.h"

namespace dashview {
namespace {

struct MathCase {
    const char *name;
    SliderGeometry geometry;
    int position;
    int centre; // ThumbCentre(geometry, position)
    int x;      // a point for PositionAt
    int positionAtX;
};

// Plain: width 200, thumb 10 -> centres travel 5..195 (190 px) over 0..100.
constexpr SliderGeometry kPlain{200, 0, 0, 10, 0, 100};
// Margins and an odd thumb: travel 10+5 .. 300-20-5-1, 259 px over 0..1000.
constexpr SliderGeometry kMargins{300, 10, 20, 11, 0, 1000};
// The same bitmaps in a control narrower than them (full-screen layout):
// only the control's own width counts.
constexpr SliderGeometry kNarrow{150, 0, 0, 10, 0, 100};
constexpr SliderGeometry kOffsetRange{110, 0, 0, 10, 10, 20};

const MathCase kCases[] = {
    {"plain_ends_low", kPlain, 0, 5, 5, 0},
    {"plain_ends_high", kPlain, 100, 195, 195, 100},
    {"plain_middle", kPlain, 50, 100, 100, 50},
    // 1.9 px per step: 5 + 1.9 -> 6, and 1/1.9 -> 0.
    {"plain_truncates", kPlain, 1, 6, 6, 0},
    {"plain_truncates_up_the_track", kPlain, 33, 67, 7, 1},
    {"margins_low", kMargins, 0, 15, 15, 0},
    {"margins_high", kMargins, 1000, 274, 274, 1000},
    // 129.5 -> 129 for the centre; 129/259*1000 = 498.07 -> 498.
    {"margins_middle", kMargins, 500, 144, 144, 498},
    {"narrow_high", kNarrow, 100, 145, 145, 100},
    {"narrow_middle", kNarrow, 50, 75, 40, 25},
    {"offset_range", kOffsetRange, 15, 55, 60, 15},
    {"offset_range_high", kOffsetRange, 20, 105, 105, 20},
};

class SliderMathTable : public ::testing::TestWithParam<MathCase> {};

TEST_P(SliderMathTable, CentreAndPositionFollowTheTruncatedFormulas) {
    const MathCase &c = GetParam();
    EXPECT_EQ(ThumbCentre(c.geometry, c.position), c.centre);
    EXPECT_EQ(PositionAt(c.geometry, c.x), c.positionAtX);
}

INSTANTIATE_TEST_SUITE_P(SliderMath, SliderMathTable, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SliderMath, EmptyRangeOrTrackGivesTheMinimumAndAFixedCentre) {
    const SliderGeometry emptyRange{200, 3, 0, 10, 7, 7};
    EXPECT_EQ(ThumbCentre(emptyRange, 7), 8);
    EXPECT_EQ(PositionAt(emptyRange, 150), 7);
    const SliderGeometry noTrack{10, 0, 0, 10, 0, 100};
    EXPECT_EQ(PositionAt(noTrack, 5), 0);
}

// A thumb centre maps back to its position or up to one pixel's worth of
// positions below it (truncation twice), and positions never go backwards
// along the track: the slider relies on both to drag without jumps.
TEST(SliderMath, RoundTripLosesAtMostOnePixelAndIsMonotonic) {
    for (const SliderGeometry &g : {kPlain, kMargins, kNarrow, kOffsetRange}) {
        const double perPixel = static_cast<double>(g.max - g.min) / TrackLength(g);
        for (int p = g.min; p <= g.max; ++p) {
            const int back = PositionAt(g, ThumbCentre(g, p));
            EXPECT_LE(back, p);
            EXPECT_GE(back, p - perPixel - 1) << "position " << p;
        }
        const int first = g.leftMargin + g.thumbWidth / 2;
        const int last = g.width - g.rightMargin - g.thumbWidth / 2;
        for (int x = first; x < last; ++x)
            EXPECT_LE(PositionAt(g, x), PositionAt(g, x + 1)) << "x " << x;
    }
}

} // namespace
} // namespace dashview
