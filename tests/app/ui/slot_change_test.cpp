// What the window shows when the source or the recording changes under it,
// when a recording cannot be played, and when the slider is clicked near
// the end while paused.
#include "window_fixture.h"

#include "bitmap_slider.h"
#include "string_table.h"
#include "xvfb_server.h"

#include <QTest>
#include <QTreeWidget>

namespace dashview::uitest {
namespace {

// Rows of the demo list (newest first); the card lists the cut recording
// above 083020_NF.
constexpr int kFolderThreeChannels = 2;  // 083020_NF
constexpr int kFolderOneChannel = 5;     // 083012_NF
constexpr int kFolderFourSeconds = 6;    // 083008_NF
constexpr int kCardCut = 2;              // 083024_NF, never closed
constexpr int kCardThreeChannels = 3;    // 083020_NF

// Generous: the machine may be busy, and nothing here is about speed.
constexpr int kLongMs = 40000;

// A pane counts as showing a picture well above black.
constexpr double kPictureLuma = 8;
constexpr double kBlackLuma = 1;

class SlotChangeTest : public WindowTest {
protected:
    enum class Source { kFolder, kCard };
    CDashviewDlg &StartOn(Source source) {
        CDashviewDlg &w = MakeWindow();
        if (!w.EngineReady())
            ADD_FAILURE() << "the engine did not start";
        if (source == Source::kCard)
            OpenCard(CopyOfDemoCard(dir_));
        else
            OpenFolder(FlatDemoFolder(dir_));
        return w;
    }
};

TEST_F(SlotChangeTest, AFolderOpenedAfterACardPlaysItsRecordings) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = StartOn(Source::kCard);
    DoubleClickRow(kCardThreeChannels);
    ASSERT_TRUE(WaitForPosition(500, kLongMs)) << "the card does not play";

    OpenFolder(FlatDemoFolder(dir_));
    EXPECT_EQ(w.Catalog().CardDevice(), nullptr);
    DoubleClickRow(kFolderThreeChannels);
    EXPECT_EQ(State(), STATE_PLAYING);
    EXPECT_TRUE(WaitForPosition(1000, kLongMs)) << "the folder's recording does not play";
    EXPECT_TRUE(asked_.empty());
}

TEST_F(SlotChangeTest, PanesOfMissingChannelsGoBlack) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    StartOn(Source::kFolder);
    DoubleClickRow(kFolderThreeChannels);
    ASSERT_TRUE(WaitFor([&] { return PaneLuma(1) > kPictureLuma && PaneLuma(2) > kPictureLuma; }, kLongMs))
        << "the three channels never showed: " << PaneLuma(1) << ", " << PaneLuma(2);

    DoubleClickRow(kFolderOneChannel);
    ASSERT_EQ(State(), STATE_PLAYING);
    EXPECT_TRUE(WaitFor([&] { return PaneLuma(0) > kPictureLuma; }, kLongMs)) << "channel 1 does not show";
    EXPECT_TRUE(WaitFor([&] { return PaneLuma(1) < kBlackLuma && PaneLuma(2) < kBlackLuma; }, kLongMs))
        << "the panes of channels 2 and 3 show " << PaneLuma(1) << " and " << PaneLuma(2);
}

TEST_F(SlotChangeTest, ARecordingCutByAPowerLossSaysSoAndNeverLooksPlaying) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    StartOn(Source::kCard);
    ASSERT_EQ(ListTexts().at(kCardCut), "20240517_083024_NF");
    DoubleClickRow(kCardThreeChannels);
    ASSERT_TRUE(WaitFor([&] { return PaneLuma(0) > kPictureLuma; }, kLongMs)) << PaneLuma(0);

    DoubleClickRow(kCardCut);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], res::LoadString(res::IDS_POWER_CUT));
    EXPECT_EQ(State(), STATE_STOPPED);
    EXPECT_TRUE(IsVisible(IDC_PLAY));
    EXPECT_FALSE(IsVisible(IDC_PAUSE));
    for (int pane = 0; pane < 3; ++pane)
        EXPECT_TRUE(WaitFor([&] { return PaneLuma(pane) < kBlackLuma; }, kLongMs)) << "pane " << pane;

    // The list goes on working: the next recording plays.
    DoubleClickRow(kCardThreeChannels);
    EXPECT_TRUE(WaitForPosition(500, kLongMs));
}

TEST_F(SlotChangeTest, ASliderClickWhilePausedNearTheEndLandsPausedThere) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = StartOn(Source::kFolder);
    DoubleClickRow(kFolderFourSeconds);
    ASSERT_TRUE(WaitForPosition(200, kLongMs));
    Click(IDC_PAUSE);
    ASSERT_EQ(State(), STATE_PAUSED);
    w.OnSliderTrack(IDC_POSITION_SLIDER, 3800); // paused 0.2 s before the end
    ASSERT_TRUE(WaitFor([&] { return std::abs(w.Engine().GetPosition() - 3800) <= 50; }, kLongMs))
        << w.Engine().GetPosition();
    ASSERT_EQ(SelectedRow(), kFolderFourSeconds);

    w.OnSliderTrack(IDC_POSITION_SLIDER, 1000);
    EXPECT_TRUE(WaitFor([&] { return std::abs(w.Engine().GetPosition() - 1000) <= 50; }, kLongMs))
        << w.Engine().GetPosition();
    QTest::qWait(1000); // an end reported meanwhile would have moved on
    EXPECT_EQ(SelectedRow(), kFolderFourSeconds);
    EXPECT_EQ(State(), STATE_PAUSED);
    EXPECT_LE(std::abs(w.Engine().GetPosition() - 1000), 50);
}

} // namespace
} // namespace dashview::uitest
