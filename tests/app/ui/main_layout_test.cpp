// The two layouts' places and the full-screen bands, as pure arithmetic.
#include "control_ids.h"
#include "main_layout.h"

#include <gtest/gtest.h>

namespace dashview {
namespace {

struct PlaceCase {
    int id;
    QRect rect;
};

TEST(NormalLayout, PutsEveryControlAtItsPixelPlace) {
    const PlaceCase cases[] = {
        {IDW_VIDEO_AREA, {6, 43, 644, 355}},       {IDC_LIST, {658, 401, 360, 171}},
        {IDW_CAR_DATA, {5, 475, 646, 99}},         {IDC_INFO, {895, 10, 25, 25}},
        {IDC_HIDE, {925, 10, 25, 25}},             {IDC_FULL, {955, 10, 25, 25}},
        {IDC_SMALL, {955, 10, 25, 25}},            {IDC_EXIT, {985, 10, 25, 25}},
        {IDC_SETTING, {874, 8, 24, 24}},           {IDC_PREV, {37, 596, 56, 56}},
        {IDC_PREV_1, {119, 596, 56, 56}},          {IDC_PLAY, {201, 596, 56, 56}},
        {IDC_PAUSE, {201, 596, 56, 56}},           {IDC_NEXT_1, {283, 596, 56, 56}},
        {IDC_NEXT, {365, 596, 56, 56}},            {IDC_FRAME, {563, 596, 56, 56}},
        {IDC_STOP, {301, 588, 72, 72}},            {IDC_DOWN, {656, 286, 41, 41}},
        {IDC_SPEED05X, {702, 286, 41, 41}},        {IDC_SPEED1X, {748, 286, 41, 41}},
        {IDC_CAPTURE, {656, 332, 41, 41}},         {IDC_FLIP, {702, 332, 41, 41}},
        {IDC_MIRROR, {748, 332, 41, 41}},          {IDC_OPEN, {794, 332, 41, 41}},
        {IDC_POSITION_SLIDER, {16, 424, 624, 27}}, {IDC_BRIGHTNESS_SLIDER, {884, 293, 124, 27}},
        {IDC_VOLUME_SLIDER, {884, 339, 124, 27}},  {IDW_TIME_POS, {16, 453, 39, 13}},
        {IDW_TIME_DUR, {601, 453, 39, 13}},        {IDC_ALL, {657, 379, 94, 20}},
        {IDC_DRIVING, {752, 379, 88, 20}},         {IDC_EVENT, {841, 379, 88, 20}},
        {IDC_PARKED, {930, 379, 88, 20}},
    };
    const Layout layout = NormalLayout(false);
    for (const auto &c : cases) {
        ASSERT_TRUE(layout.count(c.id)) << c.id;
        EXPECT_EQ(layout.at(c.id).rect, c.rect) << c.id;
    }
    EXPECT_EQ(layout.at(IDC_FULL).visible, true);
    EXPECT_EQ(layout.at(IDC_SMALL).visible, false);
    EXPECT_EQ(layout.at(IDC_STOP).visible, false);
    EXPECT_EQ(layout.at(IDC_FORMAT).visible, false);
    EXPECT_EQ(layout.at(IDC_LIST).visible, true);
}

TEST(NormalLayout, MapViewHasSizeOnlyWithALoadedPage) {
    EXPECT_EQ(NormalLayout(true).at(IDC_MAP).rect, QRect(657, 41, 361, 239));
    EXPECT_EQ(NormalLayout(false).at(IDC_MAP).rect.size(), QSize(0, 0));
}

TEST(FullScreenLayout, SliderWidthFollowsTheClientWidth) {
    const struct {
        int width, slider;
    } cases[] = {{1499, 455}, {2560, 455}, {1498, 430}, {1280, 215}, {1366, 300}, {1064, 0}, {1024, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(FullScreenSliderWidth(c.width), c.slider) << c.width;
}

TEST(FullScreenLayout, PlacesTheBarAroundTheSlider) {
    const Layout l = FullScreenLayout({1280, 1024});
    const int S = 215, X = (1280 - S - 1024) / 2, B = X + S + 12, C = B - 7;
    const PlaceCase cases[] = {
        {IDW_VIDEO_AREA, {6, 43, 1268, 880}},       {IDC_SETTING, {1131, 8, 24, 24}},
        {IDC_INFO, {1160, 10, 25, 25}},              {IDC_HIDE, {1190, 10, 25, 25}},
        {IDC_SMALL, {1220, 10, 25, 25}},             {IDC_EXIT, {1250, 10, 25, 25}},
        {IDC_POSITION_SLIDER, {X, 950, S, 27}},      {IDW_TIME_POS, {X, 995, 39, 13}},
        {IDW_TIME_DUR, {X + S - 39, 995, 39, 13}},   {IDC_PREV, {B + 37, 946, 56, 56}},
        {IDC_PLAY, {B + 201, 946, 56, 56}},          {IDC_FRAME, {B + 563, 946, 56, 56}},
        {IDC_STOP, {B + 301, 938, 72, 72}},          {IDC_DOWN, {C + 656, 932, 41, 41}},
        {IDC_SPEED1X, {C + 748, 932, 41, 41}},       {IDC_CAPTURE, {C + 656, 978, 41, 41}},
        {IDC_OPEN, {C + 794, 978, 41, 41}},          {IDC_BRIGHTNESS_SLIDER, {C + 884, 939, 124, 27}},
        {IDC_VOLUME_SLIDER, {C + 884, 985, 124, 27}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(l.at(c.id).rect, c.rect) << c.id;
    for (int id : {IDC_LIST, IDW_CAR_DATA, IDC_ALL, IDC_DRIVING, IDC_EVENT, IDC_PARKED, IDC_FULL})
        EXPECT_EQ(l.at(id).visible, false) << id;
    EXPECT_EQ(l.at(IDC_MAP).rect.size(), QSize(0, 0));
}

TEST(FullScreenBands, TopBandTilesUntilTheRightPieceFits) {
    const auto tiles = FullScreenBands({1280, 1024});
    ASSERT_GE(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].bitmap, 220);
    // 760 + 5k + 158 <= 1280 for k up to 72, so the right piece lands at 1125.
    auto right = std::find_if(tiles.begin(), tiles.end(), [](const BandTile &t) { return t.bitmap == 221; });
    ASSERT_NE(right, tiles.end());
    EXPECT_EQ(right->x, 1125);
    EXPECT_EQ(std::count_if(tiles.begin(), tiles.end(), [](const BandTile &t) { return t.bitmap == 222; }), 73);
}

TEST(FullScreenBands, BottomBandFramesTheSliderBed) {
    for (int width : {1280, 1600, 1064}) {
        const auto tiles = FullScreenBands({width, 900});
        const int S = width >= 1499 ? 475 : (width - 1044) / 5 * 5;
        const int A = (width - S - 1024) / 2;
        std::vector<BandTile> bottom;
        for (const auto &t : tiles)
            if (t.y == 900 - 98)
                bottom.push_back(t);
        auto find = [&](int id) {
            return std::find_if(bottom.begin(), bottom.end(), [id](const BandTile &t) { return t.bitmap == id; });
        };
        ASSERT_NE(find(275), bottom.end());
        EXPECT_GE(find(275)->x, A) << width;
        EXPECT_LT(find(275)->x, A + 5) << width;
        ASSERT_NE(find(218), bottom.end());
        EXPECT_EQ(find(218)->x, find(276)->x + 5) << width;
        EXPECT_GE(find(276)->x, A + S - 5) << width;
        // The band reaches the right edge without a gap.
        EXPECT_GE(bottom.back().x + (bottom.back().bitmap == 218 ? 1024 : 5), width) << width;
        for (size_t i = 1; i < bottom.size(); ++i)
            EXPECT_EQ(bottom[i].x, bottom[i - 1].x + (bottom[i - 1].bitmap == 218 ? 1024 : 5)) << width << " " << i;
    }
}

} // namespace
} // namespace dashview
