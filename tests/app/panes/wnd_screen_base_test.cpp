// The video area's behaviour under the mouse: double-click enlargement, wheel
// zoom with its half-second debounce, drag panning, and the signals the main
// window relies on. Runs on Xvfb, or on Qt's offscreen platform without it.
#include "pane_fixture.h"
#include "pane_geometry.h"

#include <QSignalSpy>
#include <QTest>

namespace panestest {
namespace {

using dashview::CWndScreenBase;
using dashview::LayoutPanes;

// Qt measures wheel turns in eighths of a degree, so a usual 15-degree notch is 120.
constexpr int kForward = 120;
constexpr int kBackward = -120;
// The enlarged frame's inside: the area less the 1-pixel border.
constexpr QRect kEnlargedClient(0, 0, 642, 353);

class PaneArea : public PaneAreaTest {
protected:
    void SetUp() override {
        PaneAreaTest::SetUp();
        ShowHost();
    }

    // Checks the whole resting state at once. The expected frames come from LayoutPanes for an
    // area of 644 by 355, so this holds only while the area has that size.
    void ExpectGrid() {
        const dashview::PaneRects r = LayoutPanes(644, 355, 0, 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Frame(i)->geometry(), r.frames[size_t(i)]) << "frame " << i;
            EXPECT_EQ(Pane(i)->geometry(), QRect(0, 0, 320, 175)) << "pane " << i;
            EXPECT_FALSE(Pane(i)->IsEnlarged());
        }
        EXPECT_EQ(area_->Enlarged(), 0);
    }

    // The pane must already be enlarged and the level at most 9. In the grid, or past the limit, a
    // notch leaves the level as it is and this loop would not end.
    void ZoomTo(int pane, int level) {
        while (Pane(pane)->ZoomLevel() < level)
            Notch(pane, kForward);
    }
};

TEST_F(PaneArea, StartsAsAGridOfNamedWindows) {
    EXPECT_EQ(area_->objectName(), "WndScreenBase");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Frame(i)->objectName(), QStringLiteral("WndScreenFrame_%1").arg(i));
        EXPECT_EQ(Pane(i)->objectName(), QStringLiteral("WndScreen_%1").arg(i));
        EXPECT_EQ(Pane(i)->ZoomLevel(), 1);
    }
    EXPECT_EQ(area_->SelectedIndex(), 0);
    ExpectGrid();
}

TEST_F(PaneArea, DoubleClickEnlargesAPaneAndASecondRestoresTheGrid) {
    QSignalSpy state(area_, &CWndScreenBase::screenStateChanged);
    QSignalSpy resized(area_, &CWndScreenBase::panesResized);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        state.clear();
        resized.clear();
        DoubleClick(i);
        EXPECT_EQ(area_->Enlarged(), 1);
        EXPECT_EQ(area_->SelectedIndex(), i);
        for (int j = 0; j < 3; ++j) {
            // The other frames must collapse to an empty rectangle, not just lie covered by the
            // enlarged one.
            EXPECT_EQ(Frame(j)->geometry(), j == i ? QRect(0, 0, 644, 355) : QRect()) << "frame " << j;
            EXPECT_EQ(Pane(j)->IsEnlarged(), j == i);
        }
        EXPECT_EQ(Pane(i)->geometry(), kEnlargedClient);
        EXPECT_EQ(state.count(), 1);
        EXPECT_GE(resized.count(), 1);

        // Only the resize spy is cleared here. The state spy keeps its first signal, so the count
        // of 2 below means one signal for each double-click.
        resized.clear();
        DoubleClick(i);
        ExpectGrid();
        EXPECT_EQ(area_->SelectedIndex(), i);
        EXPECT_EQ(state.count(), 2);
        EXPECT_GE(resized.count(), 1);
    }
}

TEST_F(PaneArea, LayoutChangesReportResizedPanesOnce) {
    QSignalSpy resized(area_, &CWndScreenBase::panesResized);
    area_->SetPaneLayout(0, 0); // nothing moves
    EXPECT_EQ(resized.count(), 0);
    // Enlarging changes the geometry of several panes, yet one signal has to cover the whole
    // change.
    area_->SetPaneLayout(1, 1);
    EXPECT_EQ(resized.count(), 1);
    EXPECT_EQ(area_->Enlarged(), 1);
    EXPECT_TRUE(Pane(1)->IsEnlarged());

    resized.clear();
    area_->resize(800, 600);
    EXPECT_EQ(Frame(1)->geometry(), QRect(0, 0, 800, 600));
    // The pane follows its frame less the 1-pixel border on each side: 800 - 2 = 798 and 600 - 2 =
    // 598.
    EXPECT_EQ(Pane(1)->geometry(), QRect(0, 0, 798, 598));
    EXPECT_EQ(resized.count(), 1);
}

TEST_F(PaneArea, TheEnlargedPaneTakesTheFocus) {
    host_->activateWindow();
    // A widget has the keyboard focus only while its window is active, so without activation the
    // checks below would fail for a reason outside the area.
    if (!QTest::qWaitForWindowActive(host_.get()))
        GTEST_SKIP() << "the host window cannot be made active here";
    edit_->setFocus();
    DoubleClick(2);
    EXPECT_TRUE(Pane(2)->hasFocus());

    // Focus is moved away first, so that finding it on the pane proves the hover took it.
    edit_->setFocus();
    Hover(2, QPoint(100, 100));
    EXPECT_TRUE(Pane(2)->hasFocus()) << "a mouse move over the enlarged pane focuses it";

    DoubleClick(2);
    edit_->setFocus();
    Hover(0, QPoint(100, 100));
    EXPECT_TRUE(edit_->hasFocus()) << "panes in the grid leave the focus alone";
}

TEST_F(PaneArea, WheelZoomsTheEnlargedPaneOneLevelPerHalfSecond) {
    DoubleClick(0);
    QSignalSpy resized(area_, &CWndScreenBase::panesResized);
    Notch(0, kForward);
    EXPECT_EQ(Pane(0)->ZoomLevel(), 2);
    // 1.5 times the frame's inside, centred: trunc(481.5 - 321), trunc(263.75 - 176).
    EXPECT_EQ(Pane(0)->geometry(), QRect(-160, -87, 963, 529));
    EXPECT_EQ(resized.count(), 1);

    Notch(0, kForward, 200);
    EXPECT_EQ(Pane(0)->ZoomLevel(), 2) << "a notch 200 ms after the last is dropped";
    Notch(0, kForward, 500);
    EXPECT_EQ(Pane(0)->ZoomLevel(), 3) << "500 ms after the last accepted notch";
    // Level 3 is 1.5 * 1.5 = 2.25 times the frame's inside: 1444.5 by 794.25, cut to whole pixels.
    // Growing the already cut 529 by 1.5 would give 793, so rounding must not build up from level
    // to level.
    EXPECT_EQ(Pane(0)->size(), QSize(1444, 794));

    Notch(0, kBackward);
    Notch(0, kBackward);
    EXPECT_EQ(Pane(0)->ZoomLevel(), 1);
    // Going back down has to land on the exact starting geometry, with no leftover offset from the
    // centring.
    EXPECT_EQ(Pane(0)->geometry(), kEnlargedClient);
}

TEST_F(PaneArea, WheelDoesNothingInTheGrid) {
    for (int i = 0; i < 3; ++i) {
        Notch(i, kForward);
        EXPECT_EQ(Pane(i)->ZoomLevel(), 1);
        EXPECT_EQ(Pane(i)->geometry(), QRect(0, 0, 320, 175));
    }
}

TEST_F(PaneArea, ABackwardNotchAtLevelOneChangesNothingButCounts) {
    DoubleClick(1);
    Notch(1, kBackward);
    EXPECT_EQ(Pane(1)->ZoomLevel(), 1);
    EXPECT_EQ(Pane(1)->geometry(), kEnlargedClient);
    Notch(1, kForward, 100);
    EXPECT_EQ(Pane(1)->ZoomLevel(), 1) << "the notch at the limit restarted the half second";
    Notch(1, kForward, 500);
    EXPECT_EQ(Pane(1)->ZoomLevel(), 2);
}

TEST_F(PaneArea, ZoomStopsAtLevelNine) {
    DoubleClick(2);
    ZoomTo(2, 9);
    // The whole rectangle is kept, not just the size, so a notch at the limit may not recentre the
    // pane either.
    const QRect at9 = Pane(2)->geometry();
    EXPECT_EQ(at9.size(), dashview::ZoomedSize(9, kEnlargedClient.size()));
    Notch(2, kForward);
    EXPECT_EQ(Pane(2)->ZoomLevel(), 9);
    EXPECT_EQ(Pane(2)->geometry(), at9);
}

TEST_F(PaneArea, AllPanesShareOneDebounce) {
    DoubleClick(0);
    Notch(0, kForward);
    // Pane 0 goes back to the grid before pane 1 is enlarged. Pane 1 has had no notch of its own,
    // so only a wait shared with pane 0 can make it drop the one sent 100 ms later.
    DoubleClick(0);
    DoubleClick(1);
    Notch(1, kForward, 100);
    EXPECT_EQ(Pane(1)->ZoomLevel(), 1);
}

TEST_F(PaneArea, LeavingTheEnlargedStateRestoresTheFrameSizeButKeepsTheLevel) {
    DoubleClick(0);
    ZoomTo(0, 3);
    DoubleClick(0);
    EXPECT_EQ(Pane(0)->geometry(), QRect(0, 0, 320, 175));
    // Level and size part ways here: the level stays 3 while the pane has its grid size, and
    // enlarging again shows it unzoomed.
    EXPECT_EQ(Pane(0)->ZoomLevel(), 3);
    DoubleClick(0);
    EXPECT_EQ(Pane(0)->geometry(), kEnlargedClient) << "the next zoom step starts from here";
}

TEST_F(PaneArea, PanningAtLevelOneDoesNothing) {
    DoubleClick(0);
    PressAt(0, QPoint(300, 150));
    // Each step is measured from the press point, not from the step before, and covers one
    // direction or a diagonal.
    for (QPoint step : {QPoint(40, 0), QPoint(-40, 0), QPoint(0, 30), QPoint(0, -30), QPoint(25, 25)}) {
        DragBy(step);
        EXPECT_EQ(Pane(0)->geometry(), kEnlargedClient);
    }
}

TEST_F(PaneArea, DragPansOneToOneAndStopsAtTheFrameEdges) {
    DoubleClick(0);
    ZoomTo(0, 2);
    ASSERT_EQ(Pane(0)->pos(), QPoint(-160, -87));
    QSignalSpy resized(area_, &CWndScreenBase::panesResized);
    PressAt(0, QPoint(400, 200));
    // Offsets add to the starting position: -160 + 15 = -145 and -87 - 7 = -94. The pane may run
    // one pixel past the inside on each side, so x ranges from 642 + 1 - 963 = -320 to -1, and y
    // from 353 + 1 - 529 = -175 to -1. Movement beyond a stop is forgotten: after 400 is held at
    // -1, going back to 390 gives -11 at once, where a plain sum of 230 would still be stuck at
    // the edge.
    struct Step {
        const char *what;
        QPoint mouse; // from where the button went down
        QPoint pane;
    } steps[] = {
        {"right and up", {15, -7}, {-145, -94}},
        {"further right and down", {40, 10}, {-120, -77}},
        {"far right: the left edge stops under the border", {400, 10}, {-1, -77}},
        {"back left moves at once", {390, 10}, {-11, -77}},
        {"far left and up: the right and bottom edges stop", {-1000, -1000}, {-320, -175}},
        {"back down moves at once", {-1000, -990}, {-320, -165}},
        {"far down", {-1000, 1000}, {-320, -1}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        DragBy(s.mouse);
        EXPECT_EQ(Pane(0)->pos(), s.pane);
        EXPECT_EQ(Pane(0)->size(), QSize(963, 529));
    }
    // Panning has to be signalled too, although the pane only moves and keeps its size.
    EXPECT_GE(resized.count(), 1);
    Release();
    const QPoint settled = Pane(0)->pos();
    Hover(0, QPoint(10, 10));
    EXPECT_EQ(Pane(0)->pos(), settled) << "no panning without the button";
}

TEST_F(PaneArea, APaneAskingForPaintAsksForItsChannel) {
    QSignalSpy exposed(area_, &CWndScreenBase::paneExposed);
    // repaint() paints at once, without waiting for the event loop, so the signal can be checked
    // on the next line.
    Pane(1)->repaint();
    // This stops the test on an empty spy, since last() needs an entry. More than one paint is
    // allowed.
    ASSERT_GE(exposed.count(), 1);
    EXPECT_EQ(exposed.last().at(0).toInt(), 1);
}

} // namespace
} // namespace panestest
