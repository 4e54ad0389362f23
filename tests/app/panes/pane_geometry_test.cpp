// The video area's arithmetic: frame layout, zoom sizes and offsets, drag
// panning and the wheel debounce.
#include "pane_geometry.h"

#include <gtest/gtest.h>

#include <ostream>

// The printers stand in Qt's namespace so that GoogleTest finds them by argument-dependent lookup
// and a failed comparison shows numbers instead of raw bytes. The macros expand to nothing unless
// Qt was built with a namespace of its own.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect &r, std::ostream *os) {
    *os << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}
inline void PrintTo(const QPoint &p, std::ostream *os) {
    *os << "(" << p.x() << "," << p.y() << ")";
}
inline void PrintTo(const QSize &s, std::ostream *os) {
    *os << s.width() << "x" << s.height();
}
QT_END_NAMESPACE

namespace dashview {
namespace {

// In the grid the picture takes the top-left quarter and frames 0, 1 and 2 the top-right,
// bottom-left and bottom-right. Halves are truncated: 355 / 2 gives 177, and 357 / 2 gives 178,
// which leaves row 356 unused.
TEST(LayoutPanes, GridAndEnlargedLayouts) {
    // A default QRect equals QRect(0, 0, 0, 0), so the two spellings in the table are
    // interchangeable: a frame that got no place and one laid out at the origin with size 0
    // compare equal.
    const QRect none;
    struct Case {
        const char *what;
        // The index counts only when enlarged is set, and then it must name a frame; with -1 the
        // grid is expected instead.
        int width, height, enlarged, index;
        std::array<QRect, 3> frames;
        QRect picture;
    } cases[] = {
        {"normal area, quarters of 322x177",
         644,
         355,
         0,
         0,
         {QRect(322, 0, 322, 177), QRect(0, 177, 322, 177), QRect(322, 177, 322, 177)},
         QRect(0, 0, 322, 177)},
        {"grid ignores the index",
         644,
         355,
         0,
         2,
         {QRect(322, 0, 322, 177), QRect(0, 177, 322, 177), QRect(322, 177, 322, 177)},
         QRect(0, 0, 322, 177)},
        {"odd sizes: integer halves, last row and column unused",
         645,
         357,
         0,
         0,
         {QRect(322, 0, 322, 178), QRect(0, 178, 322, 178), QRect(322, 178, 322, 178)},
         QRect(0, 0, 322, 178)},
        {"one pixel: every quarter empty",
         1,
         1,
         0,
         0,
         {QRect(0, 0, 0, 0), QRect(0, 0, 0, 0), QRect(0, 0, 0, 0)},
         QRect(0, 0, 0, 0)},
        {"enlarged channel 3 covers the area", 644, 355, 1, 2, {none, none, QRect(0, 0, 644, 355)}, none},
        {"enlarged channel 1", 1280, 720, 1, 0, {QRect(0, 0, 1280, 720), none, none}, none},
        {"enlarged with a stale index lays out the grid",
         644,
         355,
         1,
         -1,
         {QRect(322, 0, 322, 177), QRect(0, 177, 322, 177), QRect(322, 177, 322, 177)},
         QRect(0, 0, 322, 177)},
        {"negative size counts as none", -10, -4, 1, 1, {none, QRect(0, 0, 0, 0), none}, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PaneRects r = LayoutPanes(c.width, c.height, c.enlarged, c.index);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(r.frames[i], c.frames[i]) << "frame " << i;
            EXPECT_TRUE(r.frames[i].isEmpty() || r.frames[i].isValid());
        }
        EXPECT_EQ(r.fixedPicture, c.picture);
    }
}

TEST(ZoomedSize, GrowsByAQuarterLevelTruncated) {
    struct Case {
        int level;
        QSize frame, expected;
    } cases[] = {
        {1, {644, 355}, {644, 355}},   // 0.75 of the frame is less: the frame wins
        {2, {644, 355}, {966, 532}},   // 532.5 truncated
        {2, {322, 177}, {483, 265}},   // 265.5 truncated
        {9, {644, 355}, {4347, 2396}}, // 6.75 times
        {9, {322, 177}, {2173, 1194}}, // 2173.5 and 1194.75 truncated
        {3, {642, 353}, {1444, 794}},  {5, {0, 0}, {0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZoomedSize(c.level, c.frame), c.expected) << "level " << c.level;
}

// The offset is how much of the pane is hidden left of and above the frame. The pane point under
// the frame's centre is scaled to the new size and the half frame taken off: from level 1 to 2,
// 322 x 966 / 644 = 483, less 322 gives 161. The result is held between 0 and new size minus
// frame, so at the bottom-right edge 1127 x 966 / 1449 - 322, about 429, becomes 966 - 644 = 322.
TEST(ZoomOffset, KeepsTheCentreAndClampsAtTheEdges) {
    const QSize frame(644, 355);
    struct Case {
        const char *what;
        QSize newSize;
        QRect paneNow;
        // At previous level 1 the pane's own rectangle must not matter: reading the 100-wide pane
        // would scale 322 to about 3110 and end at the clamp, 322, instead of 161. At higher
        // levels the pane's width is the divisor, hence the case with width 0.
        int previousLevel;
        QPoint expected;
    } cases[] = {
        {"level 1 to 2 from the frame-sized pane", {966, 532}, QRect(0, 0, 644, 355), 1, {161, 88}},
        {"previous level 1 reads the frame, not the pane", {966, 532}, QRect(0, 0, 100, 50), 1, {161, 88}},
        {"a centred level 2 pane to level 3", {1449, 798}, QRect(-161, -88, 966, 532), 2, {402, 220}},
        {"zooming out at the top-left edge clamps at 0", {966, 532}, QRect(0, 0, 1449, 798), 3, {0, 0}},
        {"zooming out at the bottom-right edge clamps at size - frame",
         {966, 532},
         QRect(-805, -443, 1449, 798),
         3,
         {322, 177}},
        {"back to level 1: no offset", {644, 355}, QRect(-161, -88, 966, 532), 2, {0, 0}},
        {"a pane without width counts as offset 0", {966, 532}, QRect(0, 0, 0, 0), 2, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZoomOffset(frame, c.newSize, c.paneNow, c.previousLevel), c.expected);
    }
}

TEST(ZoomOffset, PicturePointUnderTheCentreStays) {
    // Away from the edges the pane point under the frame's centre maps to the
    // same place after zooming, up to the truncation of one pixel.
    const QSize frame(644, 355);
    QRect pane(0, 0, 644, 355);
    // Each level starts from the pane the one before left, so truncation carries over from step to
    // step.
    for (int level = 2; level <= 9; ++level) {
        const QSize size = ZoomedSize(level, frame);
        const QPoint o = ZoomOffset(frame, size, pane, level - 1);
        // The pane's x is 0 or negative here, so subtracting it gives the centre's place inside
        // the pane, as a fraction of its width. From level 2 to 3 that is 483 / 966 = 0.5 before
        // and 724 / 1449, about 0.4997, after; the tolerance of one new pixel is about 0.0007.
        const double before = double(322 - pane.x()) / pane.width();
        const double after = double(322 + o.x()) / size.width();
        EXPECT_NEAR(before, after, 1.0 / size.width()) << "level " << level;
        // The offset is a hidden amount and the position its negative: offset 161 puts the pane at
        // x = -161.
        pane = QRect(-o, size);
    }
}

TEST(PanStep, FollowsTheMouseUntilTheFrameEdges) {
    // A 644x355 client inside a 1-pixel border, so the outer rectangle in client
    // coordinates starts at -1; the pane is centred at level 2. The grab point
    // keeps its place in the pane while the pane follows the mouse; where the
    // pane stops, the refused part of the move shifts it.
    const QRect limits(-1, -1, 646, 357);
    const QRect pane(-161, -88, 966, 532);
    const QPoint from(300, 200);
    struct Case {
        const char *what;
        QPoint to;
        // Both points being in pane coordinates, a move the pane follows fully leaves the
        // remembered point at 300. Far right asks for 500, but the pane moves only from -161 to
        // -1, which is 160; the refused 340 gives 300 + 340 = 640.
        QPoint paneAt, remembered;
    } cases[] = {
        {"right", {310, 200}, {-151, -88}, {300, 200}},
        {"left", {290, 200}, {-171, -88}, {300, 200}},
        {"down", {300, 205}, {-161, -83}, {300, 200}},
        {"up", {300, 195}, {-161, -93}, {300, 200}},
        {"diagonal", {290, 207}, {-171, -81}, {300, 200}},
        {"far right stops at the left limit", {800, 200}, {-1, -88}, {640, 200}},
        {"far left stops at the right limit", {-500, 200}, {-321, -88}, {-340, 200}},
        {"far down stops at the top limit", {300, 900}, {-161, -1}, {300, 813}},
        {"far up stops at the bottom limit", {300, -500}, {-161, -176}, {300, -412}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PanResult r = PanStep(limits, pane, from, c.to);
        EXPECT_EQ(r.pane, QRect(c.paneAt, pane.size()));
        EXPECT_EQ(r.remembered, c.remembered);
    }
}

TEST(PanStep, APaneAtTheFrameSizeNeverMoves) {
    // The frame-sized pane already reaches every limit, give or take the border:
    // no drag may shift it, not even by that one pixel.
    const QRect limits(-1, -1, 646, 357);
    // Here the lowest x the limits allow, 645 - 644 = 1, lies above the highest, -1, so an
    // ordinary clamp would push the pane by a pixel.
    const QRect pane(0, 0, 644, 355);
    for (QPoint to : {QPoint(310, 200), QPoint(290, 200), QPoint(300, 210), QPoint(300, 190)}) {
        const PanResult r = PanStep(limits, pane, QPoint(300, 200), to);
        EXPECT_EQ(r.pane, pane);
        // The whole move is refused, so the remembered point becomes the mouse's own: 300 + 10 =
        // 310.
        EXPECT_EQ(r.remembered, to);
    }
}

TEST(WheelDebounce, DropsNotchesWithinHalfASecondOfTheLastAccepted) {
    struct Case {
        const char *what;
        // Each pair is a time in ms and whether that notch counts. A notch is accepted at 500 ms
        // or more after the last accepted one: 10600 passes because it is 600 after 10000, though
        // only 200 after the dropped 10400.
        std::vector<std::pair<qint64, bool>> notches;
    } cases[] = {
        {"two notches within 500 ms zoom once", {{10000, true}, {10200, false}}},
        {"exactly 500 ms later is accepted", {{10000, true}, {10499, false}, {10500, true}}},
        {"a dropped notch does not restart the interval", {{10000, true}, {10400, false}, {10600, true}}},
        {"the interval runs from the last accepted notch", {{10000, true}, {10700, true}, {11100, false}}},
        {"the first notch counts from time 0", {{300, false}, {500, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object for each case, as it remembers the last accepted time; a shared one would
        // drop the second case's first notch at 10000.
        WheelDebounce d;
        for (auto [at, accepted] : c.notches)
            EXPECT_EQ(d.Accept(at), accepted) << "at " << at;
    }
}

} // namespace
} // namespace dashview
