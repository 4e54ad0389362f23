/*
 * Drives a CBitmapSlider inside a shown window with synthesized mouse and key events, then checks
 * its signals, its position and the pixels it paints. The fixture fixes the geometry, and its
 * helpers turn an x coordinate into a press, move or release on the slider. Signal spies record
 * what is reported. The contract under test is that the mouse only reports positions through
 * sliderTrack, leaving the owner to call SetPos, whereas keys move the thumb directly. Tests that
 * need a following owner connect sliderTrack to SetPos themselves.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
// Mouse input through the window, as the platform delivers it: enter and
// leave events, the implicit grab and double-click synthesis included.
#define QTEST_QPA_MOUSE_HANDLING
#include <QTest>

#include <QKeySequence>

#include <memory>

#include "bitmap_slider.h"
#include "test_pixmaps.h"

namespace dashview {
namespace {

using testing::PixelAt;
using testing::Ramp;
using testing::Solid;

// The channel bitmaps have a green value of 255 or 0, so the 200 and 250 used here tell a thumb
// pixel from a channel pixel at any column.
const QColor kThumb(0, 200, 0);
const QColor kThumbPressed(250, 250, 0);
// With a 10 px high thumb this covers rows 6 to 15, leaving row 2 free for checks of the channel
// above it.
constexpr int kThumbTop = 6;

// A 200 x 20 slider over 0..100 with a 10 px thumb: centres travel 5..195,
// 1.9 px per step. Channel columns carry their x in red; normal channel
// blue = 255, active channel green = 255. Bitmaps are wider than the control.
class BitmapSliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->resize(260, 60);
        // The window owns the slider as its parent, so the raw pointer is valid as long as window_
        // is and must not be deleted.
        slider_ = new CBitmapSlider(window_.get());
        slider_->setGeometry(10, 10, 200, 20);
        slider_->SetBitmapChannel(Ramp({250, 20}, 0, 255), Ramp({250, 20}, 255, 0));
        slider_->SetBitmapThumb(Solid({10, 10}, kThumb), Solid({10, 10}, kThumbPressed));
        slider_->SetMargin(0, kThumbTop, 0, 0);
        window_->show();
        // The mouse events travel through the window, so it has to be on screen before a test
        // sends any. A failure here skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Asks the widget's own layout function, so the tests follow its rounding. The literals repeat
    // the fixture's width, margins, thumb and range, so this holds only while a test leaves those
    // alone; the margins test uses plain coordinates instead.
    static int Centre(int position) { return ThumbCentre({200, 0, 0, 10, 0, 100}, position); }
    // Row 10 lies within the thumb's rows 6 to 15, so an x over the thumb grips it.
    QPoint At(int x) const { return QPoint(x, 10); }
    void Press(int x) { QTest::mousePress(slider_, Qt::LeftButton, {}, At(x)); }
    void MoveTo(int x) { QTest::mouseMove(slider_, At(x)); }
    void Release(int x) { QTest::mouseRelease(slider_, Qt::LeftButton, {}, At(x)); }
    QColor Pixel(int x, int y) { return PixelAt(*slider_, x, y); }

    std::unique_ptr<QWidget> window_;
    CBitmapSlider *slider_ = nullptr;
};

TEST_F(BitmapSliderTest, StartsAtZeroOfZeroToHundredWithPageTwenty) {
    EXPECT_EQ(slider_->GetRangeMin(), 0);
    EXPECT_EQ(slider_->GetRangeMax(), 100);
    EXPECT_EQ(slider_->GetPos(), 0);
    EXPECT_EQ(slider_->GetPageSize(), 20);
}

TEST_F(BitmapSliderTest, SetPosAndSetRangeClamp) {
    slider_->SetPos(150);
    EXPECT_EQ(slider_->GetPos(), 100);
    slider_->SetPos(-4);
    EXPECT_EQ(slider_->GetPos(), 0);
    // Narrowing the range has to pull the position along: 0 lies below the new minimum and becomes
    // 10.
    slider_->SetRange(10, 40);
    EXPECT_EQ(slider_->GetPos(), 10);
    slider_->SetPos(60);
    EXPECT_EQ(slider_->GetPos(), 40);
}

// Includes positions whose centre maps back one step lower (1 at 1.9 px per
// step), where a naive press would pull the thumb back.
TEST_F(BitmapSliderTest, PressOnTheThumbThenDragMovesWithoutAJump) {
    for (int position : {1, 37, 99}) {
        SCOPED_TRACE(position);
        slider_->SetPos(position);
        // A new spy for each position starts empty, so the single report expected at the end
        // belongs to this round.
        QSignalSpy track(slider_, &CBitmapSlider::sliderTrack);
        // For a centre at 100 the thumb covers 95 to 104, so offsets from -5 to 4 still hit it.
        // These three stay inside.
        for (int grip : {0, 3, -4}) {
            Press(Centre(position) + grip);
            EXPECT_TRUE(track.isEmpty()) << "grip " << grip;
            MoveTo(Centre(position) + grip);
            EXPECT_TRUE(track.isEmpty()) << "grip " << grip;
            Release(Centre(position) + grip);
        }
        // Two steps' worth to the right, gripped off-centre.
        Press(Centre(position) + 3);
        // Four pixels at 1.9 px per step are about 2.1 steps. Rounding may cost one, so one or two
        // steps are accepted.
        MoveTo(Centre(position) + 3 + 4);
        ASSERT_EQ(track.size(), 1);
        const int reported = track[0][0].toInt();
        EXPECT_GE(reported, position + 1);
        EXPECT_LE(reported, position + 2);
        Release(Centre(position) + 7);
    }
}

TEST_F(BitmapSliderTest, PressElsewhereReportsThePositionUnderThePointerButLeavesTheThumb) {
    QSignalSpy track(slider_, &CBitmapSlider::sliderTrack);
    QSignalSpy done(slider_, &CBitmapSlider::sliderDone);
    // Centres travel from 5 to 195, so x 100 is halfway: (100 - 5) / 190 of the range is 50.
    Press(100);
    ASSERT_EQ(track.size(), 1);
    EXPECT_EQ(track[0][0].toInt(), 50);
    EXPECT_EQ(slider_->GetPos(), 0) << "the owner moves the thumb, not the slider";
    EXPECT_TRUE(slider_->IsDragging());
    EXPECT_TRUE(done.isEmpty());
    Release(100);
    EXPECT_FALSE(slider_->IsDragging());
    ASSERT_EQ(done.size(), 1);
    // Nothing is connected to sliderTrack here, so the position is still 0 when the drag ends,
    // although 50 was reported.
    EXPECT_EQ(done[0][0].toInt(), 0) << "done carries the current position";
}

TEST_F(BitmapSliderTest, DragIsClampedToTheTrack) {
    // Acting as the owner that follows the reports.
    QObject::connect(slider_, &CBitmapSlider::sliderTrack, slider_, &CBitmapSlider::SetPos);
    QSignalSpy track(slider_, &CBitmapSlider::sliderTrack);
    // Press reports 50, -50 is clamped to 0 and 400 to 100. The moves to -120 and 260 clamp to the
    // position already set, so they add no report and three remain.
    Press(100);
    MoveTo(-50);
    MoveTo(-120);
    MoveTo(400);
    MoveTo(260);
    Release(260);
    ASSERT_EQ(track.size(), 3) << "no report once clamped at an end";
    EXPECT_EQ(track[0][0].toInt(), 50);
    EXPECT_EQ(track[1][0].toInt(), 0);
    EXPECT_EQ(track[2][0].toInt(), 100);
}

TEST_F(BitmapSliderTest, MarginsNarrowTheDragRange) {
    // Travel 20+5 .. 200-30-5 = 25..165 over 0..100.
    slider_->SetMargin(20, kThumbTop, 30, 0);
    QObject::connect(slider_, &CBitmapSlider::sliderTrack, slider_, &CBitmapSlider::SetPos);
    QSignalSpy track(slider_, &CBitmapSlider::sliderTrack);
    // The 140 px of travel make 1.4 px per step, so x 95 gives (95 - 25) / 1.4 = 50. The moves to
    // 2 and 198 stay within the control but lie in or near the margins, and clamp to the ends.
    Press(95);
    MoveTo(2);
    MoveTo(198);
    Release(198);
    ASSERT_EQ(track.size(), 3);
    EXPECT_EQ(track[0][0].toInt(), 50);
    EXPECT_EQ(track[1][0].toInt(), 0);
    EXPECT_EQ(track[2][0].toInt(), 100);
}

struct KeyCase {
    Qt::Key key;
    int from;
    int expected;
};

TEST_F(BitmapSliderTest, KeysMoveTheThumbAndQueueDoneButNeverTrack) {
    // A page is 20 and an arrow key 1. From 95 a page down stops at 100, and from 5 a page up
    // stops at 0. In the last case the thumb cannot move, yet done is still expected.
    const KeyCase cases[] = {
        {Qt::Key_PageUp, 50, 30},    {Qt::Key_PageDown, 50, 70}, {Qt::Key_End, 50, 100}, {Qt::Key_Home, 50, 0},
        {Qt::Key_Right, 50, 51},     {Qt::Key_Down, 50, 51},     {Qt::Key_Left, 50, 49}, {Qt::Key_Up, 50, 49},
        {Qt::Key_PageDown, 95, 100}, {Qt::Key_PageUp, 5, 0},     {Qt::Key_Left, 0, 0},
    };
    // This spy lives across all the cases, so the check at the end covers every key.
    QSignalSpy track(slider_, &CBitmapSlider::sliderTrack);
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        slider_->SetPos(c.from);
        QSignalSpy done(slider_, &CBitmapSlider::sliderDone);
        QTest::keyClick(slider_, c.key);
        EXPECT_EQ(slider_->GetPos(), c.expected);
        EXPECT_TRUE(done.isEmpty()) << "done is posted, not sent";
        // Delivers the queued signal. Before this call the position has already changed but done
        // has not arrived.
        QCoreApplication::processEvents();
        ASSERT_EQ(done.size(), 1);
        EXPECT_EQ(done[0][0].toInt(), c.expected);
    }
    EXPECT_TRUE(track.isEmpty());
}

TEST_F(BitmapSliderTest, DisabledSliderIgnoresMouseAndKeys) {
    slider_->SetPos(50);
    slider_->Enable(false);
    QSignalSpy track(slider_, &CBitmapSlider::sliderTrack);
    QSignalSpy done(slider_, &CBitmapSlider::sliderDone);
    Press(20);
    MoveTo(30);
    Release(30);
    QTest::keyClick(slider_, Qt::Key_Home);
    // Gives a queued done the chance to arrive; without it the check below could pass merely
    // because the signal was still waiting.
    QCoreApplication::processEvents();
    EXPECT_TRUE(track.isEmpty());
    EXPECT_TRUE(done.isEmpty());
    EXPECT_EQ(slider_->GetPos(), 50);
    EXPECT_FALSE(slider_->IsDragging());
}

TEST_F(BitmapSliderTest, DisablingDuringADragEndsIt) {
    QSignalSpy done(slider_, &CBitmapSlider::sliderDone);
    Press(100);
    // Disabling ends the drag at once and reports done directly, with no event processing in
    // between. The release that follows must not report it a second time.
    slider_->Enable(false);
    EXPECT_FALSE(slider_->IsDragging());
    EXPECT_EQ(done.size(), 1);
    Release(100);
    EXPECT_EQ(done.size(), 1);
}

TEST_F(BitmapSliderTest, ChannelIsActiveLeftOfTheThumbCentreAndUnscaled) {
    slider_->SetPos(50); // centre x 100
    // Above the thumb; the control is 200 wide, its bitmaps 250, so an
    // unscaled copy shows column x at x.
    EXPECT_EQ(Pixel(0, 2), QColor(0, 255, 0));
    // The centre is the dividing line: column 99 is the last active one and column 100 the first
    // normal one. A bitmap squeezed from 250 to 200 px would show a red of about 124 at x 99
    // instead of 99.
    EXPECT_EQ(Pixel(99, 2), QColor(99, 255, 0));
    EXPECT_EQ(Pixel(100, 2), QColor(100, 0, 255));
    EXPECT_EQ(Pixel(199, 2), QColor(199, 0, 255));
}

TEST_F(BitmapSliderTest, HighResolutionBitmapsKeepTheirLogicalLayout) {
    // The expected colours and edges are the same as for ordinary bitmaps: the thumb still ends at
    // x 104 and y 15, with the channel showing again at x 105. Treating device pixels as logical
    // ones would shift them.
    slider_->SetBitmapChannel(Ramp({250, 20}, 0, 255, 2.0), Ramp({250, 20}, 255, 0, 2.0));
    slider_->SetBitmapThumb(Solid({10, 10}, kThumb, 2.0), Solid({10, 10}, kThumbPressed, 2.0));
    slider_->SetPos(50);
    EXPECT_EQ(Pixel(99, 2), QColor(99, 255, 0));
    EXPECT_EQ(Pixel(150, 2), QColor(150, 0, 255));
    EXPECT_EQ(Pixel(95, kThumbTop), kThumb);
    EXPECT_EQ(Pixel(104, kThumbTop + 9), kThumb);
    EXPECT_EQ(Pixel(105, kThumbTop + 9), QColor(105, 0, 255));
}

TEST_F(BitmapSliderTest, ThumbSitsAtItsCentreAndLooksPressedWhileDragging) {
    slider_->SetPos(50); // thumb covers x 95..104, y 6..15
    EXPECT_EQ(Pixel(95, kThumbTop), kThumb);
    EXPECT_EQ(Pixel(104, kThumbTop + 9), kThumb);
    // One column left of the thumb and one row below it the channel must show through, which pins
    // the thumb's edges exactly.
    EXPECT_EQ(Pixel(94, kThumbTop), QColor(94, 255, 0));
    EXPECT_EQ(Pixel(100, kThumbTop + 10), QColor(100, 0, 255));
    // Pressing at the centre grips the thumb without moving it, so the same pixel can be compared
    // before, during and after the drag.
    Press(100);
    EXPECT_EQ(Pixel(100, kThumbTop + 5), kThumbPressed);
    Release(100);
    EXPECT_EQ(Pixel(100, kThumbTop + 5), kThumb);
}

TEST_F(BitmapSliderTest, FocusRectangleOnlyWhenFocusedAndWanted) {
    slider_->SetPos(50);
    // A second focusable widget is needed to take the focus away, so that the slider can be
    // pictured without it.
    auto *other = new QWidget(window_.get());
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    window_->activateWindow();
    // Some platforms do not let a window become active, and without that no widget in it gets the
    // focus.
    if (!QTest::qWaitForWindowActive(window_.get()))
        GTEST_SKIP() << "the window cannot become active here";
    other->setFocus();
    ASSERT_FALSE(slider_->hasFocus());
    const QImage unfocused = testing::Picture(*slider_);
    slider_->setFocus();
    ASSERT_TRUE(slider_->hasFocus());
    const QImage focused = testing::Picture(*slider_);
    EXPECT_NE(focused, unfocused);
    // The copy leaves out a one-pixel border of the 200 x 20 control, so the two pictures may
    // differ only there.
    EXPECT_EQ(focused.copy(1, 1, 198, 18), unfocused.copy(1, 1, 198, 18)) << "only the border changes";
    // The slider still has the focus at this point; turning the rectangle off must be enough to
    // bring back the unfocused picture.
    slider_->DrawFocusRect(false);
    EXPECT_EQ(testing::Picture(*slider_), unfocused);
}

// Marks under the track: drawn in their kind's colour in the bottom rows,
// and a press on one reports its position instead of moving the thumb.
TEST_F(BitmapSliderTest, MarksAreDrawnUnderTheTrackAndAClickOnOneReportsIt) {
    slider_->SetMarks({{20, SliderMarkKind::EventRecording}, {60, SliderMarkKind::Incident}});
    const int bottom = slider_->height() - 1;
    // The band's top row, counted up from the bottom row and including it.
    const int band = bottom - kMarkBandHeight + 1;
    const int eventX = Centre(20), incidentX = Centre(60);
    // Checking the first and last row of the band shows that a mark fills its height.
    for (int y : {band, bottom}) {
        EXPECT_EQ(Pixel(eventX, y), QColor(kSliderEventRecordingColour)) << "row " << y;
        EXPECT_EQ(Pixel(eventX + kMarkWidth / 2, y), QColor(kSliderEventRecordingColour)) << "row " << y;
        EXPECT_EQ(Pixel(incidentX, y), QColor(kSliderIncidentColour)) << "row " << y;
    }
    // The thumb is at 0: the channel right of it is the normal one.
    const int pastEdge = eventX + kMarkWidth / 2 + 1;
    EXPECT_EQ(Pixel(pastEdge, bottom), QColor(pastEdge, 0, 255)) << "no wider than a mark";
    EXPECT_EQ(Pixel(eventX, band - 1), QColor(eventX, 0, 255)) << "no higher than the band";

    QSignalSpy marks(slider_, &CBitmapSlider::markClicked);
    QSignalSpy track(slider_, &CBitmapSlider::sliderTrack);
    // The thumb stays at 0 and covers x 0 to 9, so none of these presses grips it. The marks are
    // centred near x 43 and 119. A press one row above the band still counts as a hit, while two
    // rows above does not.
    const struct {
        QPoint at;
        int mark; // -1: no mark; the press tracks
    } presses[] = {
        {{incidentX + 2, bottom}, 60},
        {{eventX - 3, band - 1}, 20},
        {{eventX, band - 2}, -1}, // above the band: the track
        {{140, bottom}, -1},      // in the band, no mark near
    };
    for (const auto &p : presses) {
        // Both spies are emptied so that the counts below belong to this press alone.
        marks.clear();
        track.clear();
        QTest::mousePress(slider_, Qt::LeftButton, {}, p.at);
        QTest::mouseRelease(slider_, Qt::LeftButton, {}, p.at);
        // A press yields exactly one kind of report: a hit on a mark must not track as well, and a
        // miss must not report a mark.
        if (p.mark >= 0) {
            ASSERT_EQ(marks.size(), 1) << p.at.x() << "," << p.at.y();
            EXPECT_EQ(marks.first().first().toInt(), p.mark);
            EXPECT_TRUE(track.isEmpty());
        } else {
            EXPECT_TRUE(marks.isEmpty()) << p.at.x() << "," << p.at.y();
            EXPECT_EQ(track.size(), 1) << p.at.x() << "," << p.at.y();
        }
        EXPECT_EQ(slider_->GetPos(), 0) << "the owner moves the thumb";
    }

    // The thumb is drawn over a mark: a press on it grips the thumb.
    slider_->SetPos(20);
    marks.clear();
    // With the position at 20 the thumb and the event mark share the same centre, and the press
    // lands on the thumb's last row.
    QTest::mousePress(slider_, Qt::LeftButton, {}, QPoint(eventX, kThumbTop + 9));
    EXPECT_TRUE(slider_->IsDragging());
    QTest::mouseRelease(slider_, Qt::LeftButton, {}, QPoint(eventX, kThumbTop + 9));
    EXPECT_TRUE(marks.isEmpty());
    // Moves the thumb off the event mark again, so that it does not cover the columns checked
    // further down.
    slider_->SetPos(0);

    slider_->Enable(false);
    marks.clear();
    QTest::mouseClick(slider_, Qt::LeftButton, {}, QPoint(incidentX, bottom));
    EXPECT_TRUE(marks.isEmpty()) << "a disabled slider ignores its marks too";

    // New marks replace the old; out of the range they are not drawn. (The
    // bottom row now holds the focus frame.)
    slider_->SetMarks({{150, SliderMarkKind::Incident}});
    // The fixture's range ends at 100, so a mark at 150 has no place. Normal channel colour at
    // both former places shows that the old marks are gone too.
    EXPECT_EQ(Pixel(incidentX, band), QColor(incidentX, 0, 255));
    EXPECT_EQ(Pixel(eventX, band), QColor(eventX, 0, 255));
}

} // namespace
} // namespace dashview
