// Rendered skin bitmaps: sizes at both pixel ratios, states that can be told
// apart, and the opaque pieces the window copies over each other.
#include "skin.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <utility>
#include <vector>

namespace dashview::res {
namespace {

// Renders skin bitmaps by id and judges them by their pixels: size at each ratio, difference
// between button states, opacity, and colour match with the background. Most comparisons go
// through Pixels, which fixes the ratio at 1.0, so image coordinates equal nominal ones whatever
// the screen, and converts to one format, so that images differ by content and not by storage.
QImage Pixels(int id) {
    return SkinBitmap(id, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

// An image without pixels counts as opaque, since neither loop runs. That catalogued ids render at
// all is checked by the nominal size test.
bool FullyOpaque(const QImage &image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 255)
                return false;
    return true;
}

bool AnythingDrawn(const QImage &image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

TEST(SkinRender, EveryBitmapAtItsNominalSizeOnNormalAndDenseScreens) {
    for (qreal ratio : {1.0, 2.0}) {
        for (int id : AllSkinBitmapIds()) {
            SCOPED_TRACE(testing::Message() << "id " << id << " ratio " << ratio);
            const QPixmap pixmap = SkinBitmap(id, ratio);
            ASSERT_FALSE(pixmap.isNull());
            EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), SkinBitmapSize(id));
            // size() counts device pixels. A 56x56 bitmap at ratio 2.0 must hold 112x112 of them,
            // while its device independent size stays 56x56.
            EXPECT_EQ(pixmap.size(), SkinBitmapSize(id) * ratio);
            EXPECT_EQ(pixmap.devicePixelRatio(), ratio);
            EXPECT_TRUE(AnythingDrawn(pixmap.toImage().convertToFormat(QImage::Format_ARGB32)));
        }
    }
}

TEST(SkinRender, DefaultRatioFollowsTheApplication) {
    const QPixmap pixmap = SkinBitmap(179);
    EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), QSize(56, 56));
    // Equal cache keys mean that both calls share the same pixmap data; a second rendering would
    // carry a new key even with identical pixels.
    EXPECT_EQ(pixmap.cacheKey(), SkinBitmap(179).cacheKey()) << "rendered once, then kept";
}

TEST(SkinRender, StretchedBitmapsAreDrawnForTheirNewSize) {
    const QPixmap grid = SkinBitmapScaled(277, QSize(677, 468), 2.0);
    ASSERT_FALSE(grid.isNull());
    // The requested size is in nominal pixels and is multiplied by the ratio: 677 x 2 = 1354 and
    // 468 x 2 = 936.
    EXPECT_EQ(grid.size(), QSize(1354, 936));
    EXPECT_EQ(grid.deviceIndependentSize().toSize(), QSize(677, 468));
    EXPECT_TRUE(SkinBitmapScaled(278, QSize(10, 10), 1.0).isNull());
    EXPECT_TRUE(SkinBitmapScaled(277, QSize(0, 10), 1.0).isNull());
}

TEST(SkinRender, ToggleButtonStatesDiffer) {
    // B0 unchecked, B1 unchecked hover, B2 checked, B3 checked hover.
    const std::vector<std::vector<int>> toggles = {{449, 453, 450, 454}, {451, 455, 452, 456}, {191, 443, 192, 442},
                                                   {197, 444, 198, 445}, {233, 235, 236, 237}, {238, 239, 240, 242},
                                                   {243, 244, 245, 246}, {247, 248, 249, 250}};
    for (const auto &states : toggles) {
        // Each pair within a group is compared once, six pairs for four states. Different groups
        // are not compared with each other here.
        for (size_t a = 0; a < states.size(); ++a)
            for (size_t b = a + 1; b < states.size(); ++b)
                EXPECT_NE(Pixels(states[a]), Pixels(states[b])) << states[a] << " vs " << states[b];
    }
}

TEST(SkinRender, PushButtonsLookPressedWhenDown) {
    const std::pair<int, int> upDown[] = {{135, 136}, {137, 138}, {133, 134}, {131, 132}, {446, 447}, {183, 184},
                                          {181, 182}, {179, 180}, {177, 178}, {185, 186}, {171, 172}, {173, 174},
                                          {195, 196}, {175, 176}, {187, 188}, {189, 190}, {199, 200}, {229, 230},
                                          {225, 226}, {228, 227}, {224, 223}};
    // Both images of a pair have the same catalogue size, so a difference has to come from the
    // drawing.
    for (const auto &[up, down] : upDown)
        EXPECT_NE(Pixels(up), Pixels(down)) << up << " vs " << down;
}

TEST(SkinRender, ButtonsOfOneRowCanBeToldApart) {
    // Each control of a row carries its own glyph or label.
    const std::vector<std::vector<int>> rows = {
        {183, 181, 179, 177, 171, 173, 195},
        {189, 449, 451, 187, 191, 197, 175},
        {135, 137, 133, 131, 446, 199},
    };
    for (const auto &row : rows)
        for (size_t a = 0; a < row.size(); ++a)
            for (size_t b = a + 1; b < row.size(); ++b)
                EXPECT_NE(Pixels(row[a]), Pixels(row[b])) << row[a] << " vs " << row[b];
}

TEST(SkinRender, PiecesCopiedOverEachOtherAreOpaque) {
    // The time displays redraw single digits over the old ones, and the
    // backgrounds and slider channels are laid edge to edge.
    std::vector<int> ids = {130, 218, 219, 220, 221, 222, 274, 275, 276, 223, 224, 227, 228, 251, 277};
    // These are both sets of clock characters, 252 to 262 and 263 to 273.
    for (int id = 252; id <= 273; ++id)
        ids.push_back(id);
    for (int id : ids)
        EXPECT_TRUE(FullyOpaque(Pixels(id))) << id;
}

TEST(SkinRender, DigitsAreDistinctAndTheTwoClocksDiffer) {
    // Each set has eleven images. The last one, 262 or 273, is 3 pixels wide instead of 8, so it
    // already differs from the other ten by size.
    for (int first : {252, 263}) {
        for (int a = 0; a <= 10; ++a)
            for (int b = a + 1; b <= 10; ++b)
                EXPECT_NE(Pixels(first + a), Pixels(first + b)) << first + a << " vs " << first + b;
    }
    for (int i = 0; i <= 10; ++i)
        EXPECT_NE(Pixels(252 + i), Pixels(263 + i)) << "position and duration colours";
}

TEST(SkinRender, OpaquePiecesMatchTheBedTheyLieOn) {
    // A seam would show where a slider or a clock meets the background.
    const QImage background = Pixels(130);
    // The bed tile is 5 pixels wide and 98 high, so column 2 in the checks below is its middle
    // column, and rows 24 and 69 lie inside it.
    const QImage bed = Pixels(274);
    struct Case {
        int id;
        QPoint inPiece, inBackground;
    };
    // Each case pairs a pixel of the piece with the background pixel under it, which is the
    // piece's top left corner plus the offset. For 251 at (601, 453), the last pixel (38, 12)
    // falls on (639, 465). The second 224 case works back to (884, 339), 46 pixels below the
    // corner used in the first.
    const Case cases[] = {
        {251, {0, 0}, {16, 453}},  {251, {38, 12}, {601 + 38, 453 + 12}},
        {228, {0, 0}, {16, 424}},  {228, {623, 26}, {639, 450}},
        {224, {0, 0}, {884, 293}}, {224, {123, 26}, {1007, 365}},
        {252, {0, 12}, {16, 465}}, {263, {7, 0}, {608, 453}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Pixels(c.id).pixel(c.inPiece), background.pixel(c.inBackground)) << c.id;
    // In the full-screen band the position slider and the clocks lie on the bed.
    EXPECT_EQ(Pixels(228).pixel(0, 0), bed.pixel(2, 24));
    EXPECT_EQ(Pixels(251).pixel(0, 0), bed.pixel(2, 69));
}

TEST(SkinRender, ProgramIconHasSeveralSizes) {
    const QIcon icon = AppIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    // The icon may offer further sizes; these four have to be among them.
    for (int side : {16, 32, 48, 256})
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
}

} // namespace
} // namespace dashview::res
