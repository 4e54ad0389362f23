// What the window does when the source changes under it and when a
// recording cannot be played.
#include "window_fixture.h"

#include "bitmap_slider.h"
#include "playback_note.h"
#include "string_table.h"
#include "wnd_car_data.h"
#include "wnd_time.h"
#include "xvfb_server.h"

#include <jekt.h>

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTreeWidget>

#include <array>

namespace dashview::uitest {
namespace {

// Rows of the demo list (newest first); the card lists the cut recording
// above 083020_NF.
constexpr int kFolderThreeChannels = 2; // 083020_NF
constexpr int kCardCut = 2;             // 083024_NF, never closed
constexpr int kCardThreeChannels = 3;   // 083020_NF
constexpr int kFolderTwoChannels = 1;   // 093000_PK: channels 1 and 2
constexpr int kFolderOneChannel = 5;    // 083012_NF: channel 1 only

// Generous: the machine may be busy, and nothing here is about speed.
constexpr int kLongMs = 40000;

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

TEST_F(SlotChangeTest, ARecordingCutByAPowerLossSaysSoAndNeverLooksPlaying) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    StartOn(Source::kCard);
    ASSERT_EQ(ListTexts().at(kCardCut), "20240517_083024_NF (cut)");
    DoubleClickRow(kCardThreeChannels);
    ASSERT_TRUE(WaitForPosition(500, kLongMs));

    // Declining the recovery leaves nothing playing.
    DoubleClickRow(kCardCut);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], res::LoadString(res::IDS_RECOVER_ASK).arg(QStringLiteral("20240517_083024_NF_C1.mp4")));
    EXPECT_EQ(State(), STATE_STOPPED);
    EXPECT_TRUE(IsVisible(IDC_PLAY));
    EXPECT_FALSE(IsVisible(IDC_PAUSE));
    for (int pane = 0; pane < 3; ++pane)
        EXPECT_EQ(LitPixels(pane), 0) << "pane " << pane << " keeps the last recording's picture";

    // The list goes on working: the next recording plays.
    DoubleClickRow(kCardThreeChannels);
    EXPECT_TRUE(WaitForPosition(500, kLongMs));
}

TEST_F(SlotChangeTest, ARecoveredCutRecordingPlaysWithItsCarData) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = StartOn(Source::kCard);
    recoverFolder_ = dir_.filePath(QStringLiteral("recovered"));
    ASSERT_TRUE(QDir().mkpath(recoverFolder_));
    answers_.push_back(QMessageBox::Yes);

    DoubleClickRow(kCardCut);
    ASSERT_EQ(asked_.size(), 1u) << asked_.back().toStdString();
    const QString out = recoverFolder_ + QStringLiteral("/20240517_083024_NF_C1.mp4");
    EXPECT_TRUE(QFileInfo(out).size() > 0);
    EXPECT_EQ(State(), STATE_PLAYING);
    EXPECT_TRUE(WaitForPosition(500, kLongMs)) << "the recovered recording does not play";
    EXPECT_GT(w.CarData()->Duration(), 0) << "its car data was not handed over";
    // What came back is said under the list, in seconds, without a question.
    ASSERT_EQ(w.Note()->Lines().size(), 1) << w.Note()->Lines().join('\n').toStdString();
    EXPECT_TRUE(w.Note()->Lines()[0].startsWith("20240517_083024_NF_C1.mp4: kept "))
        << w.Note()->Lines()[0].toStdString();

    // Pausing and playing on resumes the recovered recording, unasked.
    Click(IDC_PAUSE);
    ASSERT_EQ(State(), STATE_PAUSED);
    Click(IDC_PLAY);
    EXPECT_EQ(State(), STATE_PLAYING);
    EXPECT_EQ(asked_.size(), 1u) << asked_.back().toStdString();

    // The card's entry stays as it was: still cut, still marked.
    EXPECT_EQ(ListTexts().at(kCardCut), "20240517_083024_NF (cut)");
}

// Closed with the size a repair gives it, the cut recording is no longer
// listed as never closed, so opening the card does not read it; playing it
// still finds it cut, marks it and offers the recovery.
TEST_F(SlotChangeTest, ACutRecordingClosedWithoutItsIndexIsFoundWhenPlayed) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    MakeWindow();
    const std::string card = CopyOfDemoCard(dir_);
    {
        stDEV_DESC dev{};
        ASSERT_EQ(CL_Marl_Device_Open(card.c_str(), card.c_str(), 0x82 | JEKT_OPEN_WRITE, &dev), 0);
        // Its first read on a writable card writes the recovered size.
        const int fd = CL_Marl_File_Open(&dev, "/DRIVING/20240517_083024_NF_C1.mp4", "r", 0, 0, 0);
        ASSERT_NE(fd, -1);
        CL_Marl_File_Close(&dev, fd);
        ASSERT_EQ(CL_Marl_Device_Close(&dev), 0);
    }
    OpenCard(card);
    ASSERT_EQ(ListTexts().at(kCardCut), "20240517_083024_NF");

    DoubleClickRow(kCardCut);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], res::LoadString(res::IDS_RECOVER_ASK).arg(QStringLiteral("20240517_083024_NF_C1.mp4")));
    EXPECT_EQ(State(), STATE_STOPPED);
    EXPECT_EQ(ListTexts().at(kCardCut), "20240517_083024_NF (cut)");
}

// Nobody may be watching when playing goes on by itself: the cut recording
// is passed over with a note, unasked, and keeps its mark; the question
// comes when the user plays it.
TEST_F(SlotChangeTest, PlayingOnPassesOverACutRecordingWithANote) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = StartOn(Source::kCard);
    DoubleClickRow(kCardThreeChannels);
    // The slider's range is the recording's once the duration shows.
    ASSERT_TRUE(WaitFor([&] { return w.TimeDisplay(IDW_TIME_DUR)->ShownText() != QStringLiteral("00:00"); }, kLongMs));
    w.OnSliderTrack(IDC_POSITION_SLIDER, w.Slider(IDC_POSITION_SLIDER)->GetRangeMax() - 300);
    ASSERT_TRUE(WaitFor([&] { return SelectedRow() < kCardThreeChannels; }, kLongMs));
    EXPECT_TRUE(asked_.empty()) << asked_.front().toStdString();
    EXPECT_EQ(SelectedRow(), kCardCut - 1);
    EXPECT_EQ(State(), STATE_PLAYING);
    EXPECT_EQ(ListTexts().at(kCardCut), "20240517_083024_NF (cut)");
    ASSERT_NE(w.Note(), nullptr);
    EXPECT_TRUE(w.Note()->isVisible());
    EXPECT_EQ(w.Note()->Lines(),
              QStringList{res::LoadString(res::IDS_SKIPPED_CUT).arg(QStringLiteral("20240517_083024_NF"))});
    SaveScreenshot(QStringLiteral("skipped-cut-recording.png"));

    DoubleClickRow(kCardCut); // the user's own choice: asked, and the note goes
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], res::LoadString(res::IDS_RECOVER_ASK).arg(QStringLiteral("20240517_083024_NF_C1.mp4")));
    EXPECT_FALSE(w.Note()->isVisible());
}

TEST_F(SlotChangeTest, CancellingTheFolderOfARecoveryWritesNothing) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    StartOn(Source::kCard);
    answers_.push_back(QMessageBox::Yes); // recoverFolder_ empty: the chooser is cancelled
    DoubleClickRow(kCardCut);
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_EQ(State(), STATE_STOPPED);
}

TEST_F(SlotChangeTest, PanesOfChannelsTheNextRecordingLacksTurnBlack) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    struct Case {
        int row;
        std::array<bool, 3> playing;
    };
    const Case cases[] = {{kFolderOneChannel, {true, false, false}}, {kFolderTwoChannels, {true, true, false}}};
    StartOn(Source::kFolder);
    for (const Case &c : cases) {
        DoubleClickRow(kFolderThreeChannels);
        ASSERT_TRUE(WaitForPosition(1000, kLongMs));
        for (int pane = 0; pane < 3; ++pane)
            ASSERT_GT(LitPixels(pane), 0) << "pane " << pane << " shows no picture to be left behind";

        DoubleClickRow(c.row);
        ASSERT_TRUE(WaitForPosition(500, kLongMs)) << ListTexts().at(size_t(c.row));
        for (int pane = 0; pane < 3; ++pane) {
            if (c.playing[size_t(pane)])
                EXPECT_GT(LitPixels(pane), 0) << ListTexts().at(size_t(c.row)) << ", pane " << pane;
            else
                EXPECT_EQ(LitPixels(pane), 0) << ListTexts().at(size_t(c.row)) << ", pane " << pane;
        }
        SaveScreenshot(
            QStringLiteral("missing-channels-%1.png").arg(QString::fromStdString(ListTexts().at(size_t(c.row)))));
    }
}

} // namespace
} // namespace dashview::uitest
