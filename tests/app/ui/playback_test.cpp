// Playing recordings from the list: the engine in real panes on the private
// X server, driven through the window's controls.
#include "window_fixture.h"

#include "bitmap_slider.h"
#include "wnd_screen.h"
#include "wnd_screen_base.h"
#include "wnd_time.h"
#include "xvfb_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTreeWidget>

namespace dashview::uitest {
namespace {

class PlaybackTest : public WindowTest {
protected:
    // The slider's range is the recording's once the duration shows.
    static bool KnowsDuration(CDashviewDlg &w) {
        return w.TimeDisplay(IDW_TIME_DUR)->ShownText() != QStringLiteral("00:00");
    }
    CDashviewDlg &StartOnFolder() {
        CDashviewDlg &w = MakeWindow();
        if (!w.EngineReady())
            ADD_FAILURE() << "the engine did not start";
        OpenFolder(FlatDemoFolder(dir_));
        return w;
    }
};

TEST_F(PlaybackTest, DoubleClickPlaysTheEntryAndTheDisplaysFollow) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = StartOnFolder();
    DoubleClickRow(2); // 083020_NF, three channels
    EXPECT_EQ(State(), STATE_PLAYING);
    EXPECT_FALSE(IsVisible(IDC_PLAY));
    EXPECT_TRUE(IsVisible(IDC_PAUSE));
    EXPECT_TRUE(w.VideoArea()->isVisible());
    ASSERT_TRUE(WaitFor([&] { return w.TimeDisplay(IDW_TIME_DUR)->ShownText() != QStringLiteral("00:00"); }));
    EXPECT_EQ(w.TimeDisplay(IDW_TIME_DUR)->ShownText(), QStringLiteral("00:04"));
    EXPECT_NEAR(w.Slider(IDC_POSITION_SLIDER)->GetRangeMax(), 4000, 200);
    ASSERT_TRUE(WaitFor([&] { return w.TimeDisplay(IDW_TIME_POS)->ShownText() == QStringLiteral("00:01"); }));
    EXPECT_GE(w.Slider(IDC_POSITION_SLIDER)->GetPos(), 1000);

    Click(IDC_PAUSE);
    EXPECT_EQ(State(), STATE_PAUSED);
    EXPECT_TRUE(IsVisible(IDC_PLAY));
    Click(IDC_PLAY); // resumes without reopening
    EXPECT_EQ(State(), STATE_PLAYING);
    EXPECT_TRUE(asked_.empty());
    w.OnCommand(IDC_PLAY); // during playback: silent
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(State(), STATE_PLAYING);
}

TEST_F(PlaybackTest, TheSliderSeeksWhilePlayingAndWhilePaused) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = StartOnFolder();
    DoubleClickRow(2);
    ASSERT_TRUE(WaitFor([&] { return w.Slider(IDC_POSITION_SLIDER)->GetRangeMax() > 0; }));
    w.OnSliderTrack(IDC_POSITION_SLIDER, 3000);
    // Generous waits: a busy machine slows the sanitizer build, and nothing
    // here is about speed.
    ASSERT_TRUE(WaitForPosition(3000, 20000)) << w.Engine().GetPosition();
    EXPECT_EQ(State(), STATE_PLAYING);

    Click(IDC_PAUSE);
    ASSERT_EQ(State(), STATE_PAUSED);
    w.OnSliderTrack(IDC_POSITION_SLIDER, 1000);
    ASSERT_TRUE(WaitFor([&] { return std::abs(w.Engine().GetPosition() - 1000) <= 50; }, 20000))
        << w.Engine().GetPosition();
    QTest::qWait(300);
    EXPECT_EQ(State(), STATE_PAUSED);
    EXPECT_LE(std::abs(w.Engine().GetPosition() - 1000), 50);
    EXPECT_TRUE(IsVisible(IDC_PLAY));

    Click(IDC_NEXT_1); // paused: +2 s, still paused
    ASSERT_TRUE(WaitFor([&] { return w.Engine().GetPosition() >= 2900; }, 20000)) << w.Engine().GetPosition();
    EXPECT_EQ(State(), STATE_PAUSED);
    Click(IDC_FRAME);
    EXPECT_TRUE(IsVisible(IDC_PLAY));
}

// Played to its end, a recording is followed by the one above it (the next
// newer); after the newest, at the top, playing stops.
TEST_F(PlaybackTest, TheEndGoesOnWithTheEntryAboveAndStopsAtTheTop) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = StartOnFolder();
    DoubleClickRow(1);
    ASSERT_TRUE(WaitFor([&] { return KnowsDuration(w); }));
    w.OnSliderTrack(IDC_POSITION_SLIDER, w.Slider(IDC_POSITION_SLIDER)->GetRangeMax() - 300);
    ASSERT_TRUE(WaitFor([&] { return SelectedRow() == 0; }, 8000)) << SelectedRow();
    EXPECT_EQ(State(), STATE_PLAYING);

    ASSERT_TRUE(WaitFor([&] { return KnowsDuration(w); }));
    w.OnSliderTrack(IDC_POSITION_SLIDER, w.Slider(IDC_POSITION_SLIDER)->GetRangeMax() - 300);
    ASSERT_TRUE(WaitFor([&] { return State() == STATE_STOPPED; }, 20000)) << SelectedRow();
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_TRUE(IsVisible(IDC_PLAY));
    EXPECT_TRUE(asked_.empty());
}

// Paused, the jumps reach the first picture (at 0) and the last one, and
// stay paused there: a jump past the end neither ends the recording nor
// starts the next.
TEST_F(PlaybackTest, PausedJumpsReachTheFirstAndTheLastPictureAndStayPaused) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = StartOnFolder();
    DoubleClickRow(2);
    ASSERT_TRUE(WaitFor([&] { return KnowsDuration(w); }));
    const int duration = w.Slider(IDC_POSITION_SLIDER)->GetRangeMax();
    ASSERT_GT(duration, 3000);
    ASSERT_TRUE(WaitForPosition(200));
    Click(IDC_PAUSE);
    ASSERT_EQ(State(), STATE_PAUSED);
    auto pausedAt = [&](const std::function<bool(qint64)> &where) {
        return WaitFor([&] { return State() == STATE_PAUSED && where(w.Engine().GetPosition()); }, 20000);
    };

    w.OnSliderTrack(IDC_POSITION_SLIDER, 1000);
    ASSERT_TRUE(pausedAt([](qint64 ms) { return std::abs(ms - 1000) <= 50; })) << w.Engine().GetPosition();
    Click(IDC_PREV_1);
    ASSERT_TRUE(pausedAt([](qint64 ms) { return ms < 500; })) << w.Engine().GetPosition();
    EXPECT_EQ(w.Engine().GetPosition(), 0) << "the first picture was passed over";

    w.OnSliderTrack(IDC_POSITION_SLIDER, duration - 300);
    ASSERT_TRUE(pausedAt([&](qint64 ms) { return std::abs(ms - (duration - 300)) <= 50; }))
        << w.Engine().GetPosition();
    Click(IDC_NEXT_1);
    // Positions are told to within 100 ms.
    ASSERT_TRUE(pausedAt([&](qint64 ms) { return ms >= duration - 150; })) << w.Engine().GetPosition();
    // The end, had it come, would have been told at once.
    QTest::qWait(1000);
    EXPECT_EQ(SelectedRow(), 2) << "the next recording was started";
    EXPECT_EQ(State(), STATE_PAUSED);
    EXPECT_LT(w.Engine().GetPosition(), duration) << "ended instead of landing on the last picture";
    EXPECT_TRUE(IsVisible(IDC_PLAY));

    Click(IDC_NEXT_1); // again, from the last picture itself
    QTest::qWait(1000);
    EXPECT_EQ(SelectedRow(), 2) << "the next recording was started";
    EXPECT_EQ(State(), STATE_PAUSED);
}

TEST_F(PlaybackTest, NextAndPrevStepThroughTheListAndStopResetsTheDisplays) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = StartOnFolder();
    SelectRow(0);
    Click(IDC_NEXT); // from the top: the bottom entry
    EXPECT_EQ(SelectedRow(), w.List()->topLevelItemCount() - 1);
    EXPECT_EQ(State(), STATE_PLAYING);
    Click(IDC_PREV); // from the bottom: the top one
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_EQ(State(), STATE_PLAYING);
    ASSERT_TRUE(WaitFor([&] { return w.TimeDisplay(IDW_TIME_DUR)->ShownText() != QStringLiteral("00:00"); }));
    w.OnCommand(IDC_STOP);
    EXPECT_EQ(State(), STATE_STOPPED);
    EXPECT_EQ(w.TimeDisplay(IDW_TIME_DUR)->ShownText(), QStringLiteral("00:00"));
    EXPECT_EQ(w.TimeDisplay(IDW_TIME_POS)->ShownText(), QStringLiteral("00:00"));
    EXPECT_EQ(w.Slider(IDC_POSITION_SLIDER)->GetPos(), 0);
    EXPECT_TRUE(IsVisible(IDC_PLAY));
}

TEST_F(PlaybackTest, FlipActsOnTheEnlargedPaneOnly) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = StartOnFolder();
    DoubleClickRow(2);
    ASSERT_TRUE(WaitForPosition(200));
    Click(IDC_FLIP); // grid: nothing is sent
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(w.Engine().GetFlip(ch), 0);
    EXPECT_FALSE(IsChecked(IDC_FLIP));

    QWidget *pane = w.VideoArea()->Pane(2);
    QTest::mouseDClick(pane, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(w.VideoArea()->Enlarged(), 1);
    ASSERT_EQ(w.VideoArea()->SelectedIndex(), 2);
    Click(IDC_FLIP);
    EXPECT_EQ(w.Engine().GetFlip(2), 1);
    EXPECT_EQ(w.Engine().GetFlip(0), 0);
    EXPECT_TRUE(IsChecked(IDC_FLIP));
    Click(IDC_MIRROR);
    EXPECT_EQ(w.Engine().GetMirror(2), 1);

    QTest::mouseDClick(pane, Qt::LeftButton, {}, QPoint(10, 10)); // back to the grid
    EXPECT_EQ(w.VideoArea()->Enlarged(), 0);
    EXPECT_TRUE(IsChecked(IDC_FLIP)); // a channel is flipped
    EXPECT_TRUE(IsChecked(IDC_MIRROR));
}

TEST_F(PlaybackTest, CaptureWritesOneImagePerOpenChannel) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    StartOnFolder();
    captureNames_.push_back(dir_.filePath(QStringLiteral("shot.jpg")));
    Click(IDC_CAPTURE); // stopped: nothing happens
    EXPECT_EQ(captureNames_.size(), 1u);
    DoubleClickRow(1); // 093000_PK: channels 1 and 2
    ASSERT_TRUE(WaitForPosition(300));
    Click(IDC_CAPTURE);
    EXPECT_TRUE(captureNames_.empty());
    ASSERT_TRUE(WaitFor(
        [&] {
            return QFileInfo::exists(dir_.filePath(QStringLiteral("shot_C1.jpg"))) &&
                   QFileInfo::exists(dir_.filePath(QStringLiteral("shot_C2.jpg")));
        },
        5000));
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("shot_C3.jpg"))));
    EXPECT_EQ(State(), STATE_PLAYING);
}

} // namespace
} // namespace dashview::uitest
