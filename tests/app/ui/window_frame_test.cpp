// The window itself: start-up state, layouts, keys, quitting, language,
// information dialog.
#include "window_fixture.h"

#include "bitmap_slider.h"
#include "info_dialog.h"
#include "main_layout.h"
#include "qt_test_env.h"
#include "string_table.h"
#include "wnd_screen_base.h"
#include "wnd_time.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <SDL.h>
extern "C" {
#include <libavutil/avutil.h>
}

namespace dashview::uitest {
namespace {

using FrameTest = WindowTest;

// Nothing is opened before these checks, so they describe the window with no recording loaded.
TEST_F(FrameTest, StartsWithThePlaybackButtonsDisabledAndNormalSpeed) {
    CDashviewDlg &w = MakeWindow();
    EXPECT_EQ(w.size(), QSize(1024, 675));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Dashview"));
    // EXPECT lets the loop run on after a failure, and the streamed id says which control was
    // wrong.
    for (int id : {IDC_PREV, IDC_PREV_1, IDC_PLAY, IDC_PAUSE, IDC_STOP, IDC_NEXT_1, IDC_NEXT, IDC_FRAME, IDC_SPEED05X,
                   IDC_SPEED1X, IDC_CAPTURE, IDC_DOWN, IDC_FLIP, IDC_MIRROR})
        EXPECT_FALSE(IsEnabled(id)) << id;
    for (int id : {IDC_OPEN, IDC_SETTING, IDC_INFO, IDC_ALL, IDC_DRIVING, IDC_EVENT, IDC_PARKED, IDC_EXIT, IDC_HIDE})
        EXPECT_TRUE(IsEnabled(id)) << id;
    // Checked and enabled are separate states: normal speed is already the choice although both
    // speed buttons are still disabled.
    EXPECT_TRUE(IsChecked(IDC_SPEED1X));
    EXPECT_FALSE(IsChecked(IDC_SPEED05X));
    for (int id : {IDC_ALL, IDC_DRIVING, IDC_EVENT, IDC_PARKED, IDC_FLIP, IDC_MIRROR})
        EXPECT_FALSE(IsChecked(id)) << id;
    // Visible is separate as well: Play is shown while disabled, and Pause stays hidden.
    EXPECT_TRUE(IsVisible(IDC_PLAY));
    EXPECT_FALSE(IsVisible(IDC_PAUSE));
    EXPECT_FALSE(IsVisible(IDC_STOP));
    EXPECT_FALSE(IsVisible(IDC_FORMAT));
    EXPECT_FALSE(w.VideoArea()->isVisible());
    EXPECT_EQ(w.TimeDisplay(IDW_TIME_POS)->ShownText(), QStringLiteral("00:00"));
    EXPECT_EQ(w.TimeDisplay(IDW_TIME_DUR)->ShownText(), QStringLiteral("00:00"));
    for (int id : {IDC_BRIGHTNESS_SLIDER, IDC_VOLUME_SLIDER}) {
        EXPECT_EQ(w.Slider(id)->GetPos(), 50);
        EXPECT_EQ(w.Slider(id)->GetRangeMax(), 100);
    }
}

// The normal window's rectangles are written out because its size is fixed at 1024 by 675. The
// maximised size is not known beforehand, so those rectangles are computed from the size the
// window really gets.
TEST_F(FrameTest, LayoutsPlaceTheControlsInBothModes) {
    CDashviewDlg &w = MakeWindow();
    EXPECT_EQ(w.Control(IDC_LIST)->geometry(), QRect(658, 401, 360, 171));
    EXPECT_EQ(w.Control(IDC_PLAY)->geometry(), QRect(201, 596, 56, 56));
    EXPECT_EQ(w.Control(IDC_POSITION_SLIDER)->geometry(), QRect(16, 424, 624, 27));
    EXPECT_EQ(w.Control(IDW_TIME_DUR)->geometry(), QRect(601, 453, 39, 13));
    EXPECT_TRUE(IsVisible(IDC_FULL));
    EXPECT_FALSE(IsVisible(IDC_SMALL));

    Click(IDC_FULL);
    // The new size may arrive only after further events, so the test polls for it. ASSERT stops
    // here because the comparisons below would mean nothing at the old size.
    ASSERT_TRUE(WaitFor([&] { return w.size() != QSize(1024, 675); }, 3000)) << "the window did not grow";
    const QSize client = w.size();
    EXPECT_EQ(w.FullScreen(), 1);
    const Layout full = FullScreenLayout(client, false);
    for (int id : {IDW_VIDEO_AREA, IDC_LIST, IDC_ALL, IDW_CAR_DATA, IDC_POSITION_SLIDER, IDC_PLAY})
        EXPECT_EQ(w.Control(id)->geometry(), full.at(id).rect) << id;
    // The exit button stays tied to the right edge: in a client 1920 wide it starts at x 1890 and
    // is 25 wide, which leaves 5 pixels beside it.
    EXPECT_EQ(w.Control(IDC_EXIT)->geometry(), QRect(client.width() - 30, 10, 25, 25));
    // The maximised window keeps the list, the filters and the car data, and
    // its slider is longer than the normal window's.
    EXPECT_GT(w.Control(IDC_POSITION_SLIDER)->width(), 624);
    EXPECT_GT(w.Control(IDW_VIDEO_AREA)->width(), 644);
    EXPECT_TRUE(w.VideoArea()->isVisible());
    for (int id : {IDC_LIST, IDC_ALL, IDC_DRIVING, IDC_EVENT, IDC_PARKED, IDW_CAR_DATA})
        EXPECT_TRUE(IsVisible(id)) << id;
    // The groove is drawn to the end of the longer slider.
    const QImage slider = w.Control(IDC_POSITION_SLIDER)->grab().toImage();
    // The sample lies in the second column from the right, so a groove still drawn to the normal
    // length of 624 would leave it black.
    EXPECT_NE(slider.pixel(slider.width() - 2, 13), QColor(Qt::black).rgb());
    SaveScreenshot(QStringLiteral("main-maximised.png"));
    EXPECT_TRUE(IsVisible(IDC_SMALL));
    EXPECT_FALSE(IsVisible(IDC_FULL));

    Click(IDC_SMALL);
    // The way back is awaited too, before the normal rectangles are compared again.
    ASSERT_TRUE(WaitFor([&] { return w.size() == QSize(1024, 675); }, 3000));
    EXPECT_EQ(w.FullScreen(), 0);
    EXPECT_TRUE(IsVisible(IDC_LIST));
    EXPECT_EQ(w.Control(IDC_PLAY)->geometry(), QRect(201, 596, 56, 56));
}

// Return is the main key and Enter the one on the keypad, so both are tried. Neither may close the
// window or even raise the question.
TEST_F(FrameTest, EnterNeverClosesEscapeAndExitAsk) {
    CDashviewDlg &w = MakeWindow();
    QTest::keyClick(&w, Qt::Key_Return);
    QTest::keyClick(&w, Qt::Key_Enter);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(asked_.empty());

    QTest::keyClick(&w, Qt::Key_Escape); // answered No
    // ASSERT guards the index on the next line, which would be undefined on an empty vector.
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], QStringLiteral("Are you sure to quit?"));
    EXPECT_TRUE(w.isVisible());

    Click(IDC_EXIT); // No again
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_TRUE(w.isVisible());

    // With answers_ empty the question is answered No, as happened twice above. A queued Yes is
    // used by the next question, so it must be pushed before the click.
    answers_.push_back(QMessageBox::Yes);
    Click(IDC_EXIT);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), 0);
}

// Each case makes a window with its own Player.ini and reads the language back twice: as an id,
// and from the text of the quit question. The oddly cased "kOrEaN" shows that the setting is
// matched without regard to case.
TEST_F(FrameTest, LanguageComesFromPlayerIni) {
    const struct {
        const char *ini;
        int language;
        const char *quit;
    } cases[] = {
        {"Korean", 1042, "정말로 종료하시겠습니까?"},
        {"kOrEaN", 1042, "정말로 종료하시겠습니까?"},
        {"English", 1033, "Are you sure to quit?"},
    };
    for (const auto &c : cases) {
        CDashviewDlg &w = MakeWindow(QString::fromUtf8(c.ini));
        EXPECT_EQ(w.Language(), c.language) << c.ini;
        // asked_ belongs to the fixture and outlives the window. Without this the second case
        // would find two questions, not one.
        asked_.clear();
        QTest::keyClick(&w, Qt::Key_Escape);
        ASSERT_EQ(asked_.size(), 1u);
        EXPECT_EQ(asked_[0], QString::fromUtf8(c.quit)) << c.ini;
        // This destroys the window that w refers to, so it must stay the last step of the case.
        window_.reset();
    }
}

// The dialog is not told its language: it follows res::SetLanguage. The expected texts are loaded
// with an explicit id, so they do not depend on that setting.
TEST_F(FrameTest, InformationShowsTheVersionInTheChosenLanguage) {
    for (int language : {1033, 1042}) {
        res::SetLanguage(language);
        CInfo info(QStringLiteral("1.2.3"));
        EXPECT_EQ(info.VersionText(), QStringLiteral("1.2.3"));
        EXPECT_EQ(info.CaptionText(), res::LoadString(res::IDS_VERSION_CAPTION, language));
        EXPECT_EQ(info.windowTitle(), res::LoadString(res::IDS_INFO_TITLE, language));
    }
    // The setting outlives the dialogs, so English is put back for whatever runs later in the
    // process. Only EXPECT is used above, so a failed check cannot skip this line.
    res::SetLanguage(1033);
}

TEST_F(FrameTest, InformationNamesTheProgramItsLicenceAndItsLibraries) {
    CDashviewDlg &w = MakeWindow();
    QStringList shown;
    bool opened = false;
    // The dialog is modal, so Click does not return while it is open. The timer is set first and
    // fires inside the dialog's own event loop, where the labels can be read. The lambda writes to
    // locals by reference, which is fine because they live until the test ends.
    QTimer::singleShot(0, &w, [&] {
        auto *info = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        opened = info != nullptr;
        if (!info)
            return;
        for (const QLabel *label : info->findChildren<QLabel *>())
            shown << label->text();
        // Accepting ends the modal loop; without it Click would wait forever.
        info->accept();
    });
    Click(IDC_INFO);
    ASSERT_TRUE(opened) << "Info opened no dialog";
    const QString text = shown.join(u'\n');
    SDL_version sdl;
    SDL_GetVersion(&sdl);
    // The Qt, FFmpeg and SDL versions are asked of the libraries in use at run time, so the list
    // needs no edit when one of them is upgraded.
    const QString expected[] = {
        QStringLiteral("Dashview"),
        QStringLiteral("GPL-3.0-or-later"),
        QStringLiteral("Qt ") + QString::fromLatin1(qVersion()),
        QStringLiteral("LGPL-3.0"),
        QStringLiteral("FFmpeg ") + QString::fromLatin1(av_version_info()),
        QStringLiteral("GPL-2.0-or-later"),
        QStringLiteral("SDL %1.%2.%3").arg(sdl.major).arg(sdl.minor).arg(sdl.patch),
        QStringLiteral("zlib"),
        QStringLiteral("Leaflet"),
        QStringLiteral("BSD-2-Clause"),
    };
    for (const QString &e : expected)
        EXPECT_TRUE(text.contains(e)) << e.toStdString() << " missing from:\n" << text.toStdString();
}

TEST_F(FrameTest, ABrightnessOrVolumeTrackMovesTheThumbAndIsKept) {
    CDashviewDlg &w = MakeWindow();
    // The handler is called directly with values, without mouse events, so a value beyond the
    // range can be passed: 250 must end as 100.
    w.OnSliderTrack(IDC_VOLUME_SLIDER, 80);
    w.OnSliderTrack(IDC_BRIGHTNESS_SLIDER, 250); // clamped
    EXPECT_EQ(w.Slider(IDC_VOLUME_SLIDER)->GetPos(), 80);
    EXPECT_EQ(w.Volume(), 80);
    EXPECT_EQ(w.Slider(IDC_BRIGHTNESS_SLIDER)->GetPos(), 100);
    EXPECT_EQ(w.Brightness(), 100);
    // The window keeps both values itself, so the checks above hold without an engine. Only these
    // need one that is ready.
    if (w.EngineReady()) {
        EXPECT_EQ(w.Engine().GetVolume(), 80);
        EXPECT_EQ(w.Engine().GetBrightness(), 100);
    }
}

TEST_F(FrameTest, SpeedButtonsActAsAPairThatCannotBeUnchecked) {
    CDashviewDlg &w = MakeWindow();
    // The speed buttons start disabled, so a source has to be opened before they are clicked.
    OpenFolder(FlatDemoFolder(dir_));
    Click(IDC_SPEED1X); // already normal: stays checked
    EXPECT_TRUE(IsChecked(IDC_SPEED1X));
    // SpeedState is 2 at normal speed and 1 at half speed.
    EXPECT_EQ(w.SpeedState(), 2);
    Click(IDC_SPEED05X);
    EXPECT_TRUE(IsChecked(IDC_SPEED05X));
    EXPECT_FALSE(IsChecked(IDC_SPEED1X));
    EXPECT_EQ(w.SpeedState(), 1);
    Click(IDC_SPEED05X); // twice keeps half speed
    EXPECT_TRUE(IsChecked(IDC_SPEED05X));
    EXPECT_EQ(w.SpeedState(), 1);
    if (w.EngineReady()) {
        EXPECT_EQ(w.Engine().GetSpeed(), 1);
    }
    Click(IDC_SPEED1X);
    EXPECT_TRUE(IsChecked(IDC_SPEED1X));
    EXPECT_FALSE(IsChecked(IDC_SPEED05X));
    EXPECT_EQ(w.SpeedState(), 2);
}

} // namespace
} // namespace dashview::uitest
