// The two layouts' places and the full-screen bands, as pure arithmetic.
#include "control_ids.h"
#include "main_layout.h"

#include <gtest/gtest.h>

namespace dashview {
namespace {

// Checks computed geometry against pixel tables and general rules, with no window created.
// NormalLayout and FullScreenLayout each return a lookup from control id to a rectangle and a
// visible flag, and the tests compare rectangles through tables of PlaceCase, an id with its
// expected place. FullScreenBands returns a list of bitmap tiles whose order matters, since later
// tiles lie over earlier ones. The sweep over six screens checks rules rather than pixels, so it
// also covers sizes that have no table.
struct PlaceCase {
    int id;
    QRect rect;
};

// Rectangles are x, y, width, height. Some controls share a place on purpose: IDC_FULL and
// IDC_SMALL are both at 955, 10, and IDC_PLAY and IDC_PAUSE both at 201, 596, so equal rows here
// are no slip.
TEST(NormalLayout, PutsEveryControlAtItsPixelPlace) {
    const PlaceCase cases[] = {
        {IDW_VIDEO_AREA, {6, 43, 644, 355}},
        {IDC_LIST, {658, 401, 360, 171}},
        {IDW_CAR_DATA, {5, 475, 646, 99}},
        {IDC_INFO, {895, 10, 25, 25}},
        {IDC_HIDE, {925, 10, 25, 25}},
        {IDC_FULL, {955, 10, 25, 25}},
        {IDC_SMALL, {955, 10, 25, 25}},
        {IDC_EXIT, {985, 10, 25, 25}},
        {IDC_SETTING, {874, 8, 24, 24}},
        {IDC_PREV, {37, 596, 56, 56}},
        {IDC_PREV_1, {119, 596, 56, 56}},
        {IDC_PLAY, {201, 596, 56, 56}},
        {IDC_PAUSE, {201, 596, 56, 56}},
        {IDC_NEXT_1, {283, 596, 56, 56}},
        {IDC_NEXT, {365, 596, 56, 56}},
        {IDC_FRAME, {563, 596, 56, 56}},
        {IDC_STOP, {301, 588, 72, 72}},
        {IDC_DOWN, {656, 286, 41, 41}},
        {IDC_SPEED05X, {702, 286, 41, 41}},
        {IDC_SPEED1X, {748, 286, 41, 41}},
        {IDC_CAPTURE, {656, 332, 41, 41}},
        {IDC_FLIP, {702, 332, 41, 41}},
        {IDC_MIRROR, {748, 332, 41, 41}},
        {IDC_OPEN, {794, 332, 41, 41}},
        {IDC_POSITION_SLIDER, {16, 424, 624, 27}},
        {IDC_BRIGHTNESS_SLIDER, {884, 293, 124, 27}},
        {IDC_VOLUME_SLIDER, {884, 339, 124, 27}},
        {IDW_TIME_POS, {16, 453, 39, 13}},
        {IDW_TIME_DUR, {601, 453, 39, 13}},
        {IDC_ALL, {657, 379, 94, 20}},
        {IDC_DRIVING, {752, 379, 88, 20}},
        {IDC_EVENT, {841, 379, 88, 20}},
        {IDC_PARKED, {930, 379, 88, 20}},
    };
    const Layout layout = NormalLayout(false);
    for (const auto &c : cases) {
        // The assertion ends the test at a missing id, before at() is called on it in the next
        // line.
        ASSERT_TRUE(layout.count(c.id)) << c.id;
        EXPECT_EQ(layout.at(c.id).rect, c.rect) << c.id;
    }
    // Of the two controls at 955, 10 only one may show, and in the normal window that is IDC_FULL.
    // IDC_STOP has to be hidden because it spans x 301 to 372 and so reaches into IDC_NEXT_1 (283
    // to 338) and IDC_NEXT (365 to 420).
    EXPECT_EQ(layout.at(IDC_FULL).visible, true);
    EXPECT_EQ(layout.at(IDC_SMALL).visible, false);
    EXPECT_EQ(layout.at(IDC_STOP).visible, false);
    EXPECT_EQ(layout.at(IDC_FORMAT).visible, false);
    EXPECT_EQ(layout.at(IDC_LIST).visible, true);
}

TEST(NormalLayout, MapViewHasSizeOnlyWithALoadedPage) {
    EXPECT_EQ(NormalLayout(true).at(IDC_MAP).rect, QRect(657, 41, 361, 239));
    // Only the size is compared, so the position of the collapsed map is left open.
    EXPECT_EQ(NormalLayout(false).at(IDC_MAP).rect.size(), QSize(0, 0));
}

TEST(FullScreenLayout, PlacesTheVideoColumnTheSideColumnAndTheBar) {
    // The video column gets what the side column leaves: from 6 to 913 less a gap of 6 is a width
    // of 901. The slider is inset by 10 on both sides, giving x 16 and width 881, and the duration
    // ends with it: 858 + 39 = 897 = 16 + 881.
    const Layout l = FullScreenLayout({1280, 1024}, true);
    // Side column at 1280-6-361 = 913; the bar's centre piece at (1280-1024)/2 = 128.
    const int B = 130, C = B - 7;
    // B and C shift the normal window's x values for two groups of controls. IDC_PREV goes from 37
    // to 130 + 37 = 167 and IDC_DOWN from 656 to 123 + 656 = 779. The groups also move down by
    // different amounts, 350 for the round buttons (596 to 946) and 646 for the small ones (286 to
    // 932), so they cannot share one offset.
    const PlaceCase cases[] = {
        {IDW_VIDEO_AREA, {6, 43, 901, 726}},
        {IDC_POSITION_SLIDER, {16, 779, 881, 27}},
        {IDW_TIME_POS, {16, 808, 39, 13}},
        {IDW_TIME_DUR, {858, 808, 39, 13}},
        {IDW_CAR_DATA, {133, 825, 646, 99}},
        {IDC_MAP, {913, 43, 361, 380}},
        {IDC_ALL, {913, 429, 94, 20}},
        {IDC_PARKED, {1186, 429, 88, 20}},
        {IDC_LIST, {914, 451, 360, 381}},
        {IDW_SPEED_READOUT, {935, 838, 316, 82}},
        {IDC_SETTING, {1131, 8, 24, 24}},
        {IDC_INFO, {1160, 10, 25, 25}},
        {IDC_HIDE, {1190, 10, 25, 25}},
        {IDC_SMALL, {1220, 10, 25, 25}},
        {IDC_EXIT, {1250, 10, 25, 25}},
        {IDC_PREV, {B + 37, 946, 56, 56}},
        {IDC_PLAY, {B + 201, 946, 56, 56}},
        {IDC_FRAME, {B + 563, 946, 56, 56}},
        {IDC_STOP, {B + 301, 938, 72, 72}},
        {IDC_DOWN, {C + 656, 932, 41, 41}},
        {IDC_SPEED1X, {C + 748, 932, 41, 41}},
        {IDC_CAPTURE, {C + 656, 978, 41, 41}},
        {IDC_OPEN, {C + 794, 978, 41, 41}},
        {IDC_BRIGHTNESS_SLIDER, {C + 884, 939, 124, 27}},
        {IDC_VOLUME_SLIDER, {C + 884, 985, 124, 27}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(l.at(c.id).rect, c.rect) << c.id;
    for (int id : {IDC_LIST, IDW_CAR_DATA, IDC_ALL, IDC_DRIVING, IDC_EVENT, IDC_PARKED})
        EXPECT_EQ(l.at(id).visible, true) << id;
    // Full screen swaps the pair: IDC_FULL is hidden, and the table above has IDC_SMALL in the row
    // of buttons at the top.
    EXPECT_EQ(l.at(IDC_FULL).visible, false);
    EXPECT_EQ(FullScreenLayout({1280, 1024}, false).at(IDC_MAP).rect.size(), QSize(0, 0));
}

// Whatever the screen, nothing the user needs is hidden, overlapped or cut,
// and the slider is never shorter than the normal window's.
TEST(FullScreenLayout, UsesTheWholeScreenWithoutOverlaps) {
    const QSize screens[] = {{1280, 720}, {1280, 1024}, {1366, 768}, {1600, 1000}, {1920, 1080}, {2560, 1440}};
    // IDC_NEXT_1 and IDC_NEXT are left out because IDC_STOP is in the list and lies over part of
    // both. Add only controls that may be on screen together, or the overlap check below fails.
    const int shown[] = {IDW_VIDEO_AREA,    IDC_POSITION_SLIDER,
                         IDW_TIME_POS,      IDW_CAR_DATA,
                         IDC_MAP,           IDC_ALL,
                         IDC_DRIVING,       IDC_EVENT,
                         IDC_PARKED,        IDC_LIST,
                         IDW_SPEED_READOUT, IDC_PREV,
                         IDC_PLAY,          IDC_STOP,
                         IDC_FRAME,         IDC_DOWN,
                         IDC_OPEN,          IDC_VOLUME_SLIDER,
                         IDC_EXIT};
    for (const QSize screen : screens) {
        SCOPED_TRACE(testing::Message() << screen.width() << "x" << screen.height());
        const Layout l = FullScreenLayout(screen, true);
        const QRect client(QPoint(0, 0), screen);
        for (int id : shown) {
            // A collapsed rectangle would pass the overlap check without proving anything, so
            // emptiness is ruled out first.
            EXPECT_FALSE(l.at(id).rect.isEmpty()) << id;
            EXPECT_TRUE(client.contains(l.at(id).rect)) << id;
        }
        // Comparing the ids takes each pair once and keeps a control from being tested against
        // itself. Rectangles that merely touch do not count as intersecting, as QRect works in
        // whole pixels.
        for (int a : shown)
            for (int b : shown)
                if (a < b) {
                    EXPECT_FALSE(l.at(a).rect.intersects(l.at(b).rect)) << a << " and " << b;
                }
        EXPECT_GE(l.at(IDC_POSITION_SLIDER).rect.width(), 624);
        EXPECT_GE(l.at(IDC_LIST).rect.height(), 171) << "at least the normal window's list";
        EXPECT_GT(l.at(IDW_VIDEO_AREA).rect.height(), 355) << "more video than the normal window";
        // The 20 is the inset of 10 at either end, as in 901 - 20 = 881 on the 1280 by 1024
        // screen.
        EXPECT_EQ(l.at(IDC_POSITION_SLIDER).rect.width(), l.at(IDW_VIDEO_AREA).rect.width() - 20)
            << "the slider spans the video";
    }
}

TEST(FullScreenBands, TopBandTilesUntilTheRightPieceFits) {
    const auto tiles = FullScreenBands({1280, 1024});
    // Guards the access to the first tile below.
    ASSERT_GE(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].bitmap, 220);
    // 760 + 5k + 158 <= 1280 for k up to 72, so the right piece lands at 1125.
    auto right = std::find_if(tiles.begin(), tiles.end(), [](const BandTile &t) { return t.bitmap == 221; });
    ASSERT_NE(right, tiles.end());
    EXPECT_EQ(right->x, 1125);
    // The condition holds for k from 0 to 72 (760 + 360 + 158 = 1278), which makes 73 tiles of 5
    // pixels. The right piece follows the last of them: 760 + 73 * 5 = 1125.
    EXPECT_EQ(std::count_if(tiles.begin(), tiles.end(), [](const BandTile &t) { return t.bitmap == 222; }), 73);
}

TEST(FullScreenBands, BottomBandCoversTheWidthWithTheCentrePieceInTheMiddle) {
    for (int width : {1280, 1366, 1600, 1920}) {
        const auto tiles = FullScreenBands({width, 900});
        std::vector<BandTile> bottom;
        // Both bands come back in one list, and only the y value tells them apart: the bottom band
        // starts 98 above the lower edge, here at 802.
        for (const auto &t : tiles)
            if (t.y == 900 - 98)
                bottom.push_back(t);
        ASSERT_FALSE(bottom.empty());
        // The centre piece comes last, so it lies over the tiles.
        EXPECT_EQ(bottom.back().bitmap, 218) << width;
        // For a width of 1366 this is (1366 - 1024) / 2 = 171.
        EXPECT_EQ(bottom.back().x, (width - 1024) / 2) << width;
        int covered = 0;
        for (const auto &t : bottom)
            if (t.bitmap == 219) {
                // Each tile must start where the one before it ended, so a gap, an overlap or a
                // change of order fails here.
                EXPECT_EQ(t.x, covered) << width;
                covered += 5;
            }
        // At least, not exactly, since the width need not be a multiple of 5: 1366 takes 274
        // tiles, which cover 1370.
        EXPECT_GE(covered, width) << "the band reaches the right edge";
    }
}

} // namespace
} // namespace dashview
