// The Setting button: the settings dialog over a playing recording, which
// waits where it was and goes on afterwards, and the dialog in the
// program's own look.
#include "window_fixture.h"

#include "dashview_app.h"
#include "dlg_settings.h"
#include "wnd_screen_base.h"
#include "x_tab_ctrl.h"
#include "xvfb_server.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTimer>

#include <functional>

namespace dashview::uitest {
namespace {

class SettingsButtonTest : public WindowTest {
protected:
    // Clicks Setting; `inspect` runs once the dialog is on screen, then the
    // dialog is closed. Boxes it shows on the way (a card without setting
    // files) are answered with OK.
    void WithSettingsOpen(const std::function<void(CDlgSettings &)> &inspect) {
        bool inspected = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal); box && box->isVisible()) {
                box->button(QMessageBox::Ok)->click();
            } else if (auto *dialog = qobject_cast<CDlgSettings *>(modal); dialog && dialog->isVisible()) {
                if (!inspected) {
                    inspected = true;
                    inspect(*dialog);
                }
                dialog->reject();
            }
        });
        poll.start(20);
        Click(IDC_SETTING);
        poll.stop();
        EXPECT_TRUE(inspected);
    }

    // The demo recordings in a folder that also holds SETTING.
    void OpenFolderWithSetting() {
        const std::string folder = FlatDemoFolder(dir_);
        ASSERT_TRUE(QDir(QString::fromStdString(folder)).mkdir(QStringLiteral("SETTING")));
        OpenFolder(folder);
    }
};

TEST_F(SettingsButtonTest, APlayingRecordingWaitsUnderTheDialogAndGoesOnAfterIt) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = MakeWindow();
    OpenFolderWithSetting();
    DoubleClickRow(2);
    ASSERT_TRUE(WaitForPosition(1000, 20000)) << w.Engine().GetPosition();

    int stateUnder = -1;
    qint64 positionUnder = -1;
    bool videoShown = false;
    WithSettingsOpen([&](CDlgSettings &) {
        stateUnder = State();
        positionUnder = w.Engine().GetPosition();
        videoShown = w.VideoArea()->isVisible();
    });
    EXPECT_EQ(stateUnder, STATE_PAUSED);
    EXPECT_GE(positionUnder, 1000) << "the recording stays where it was";
    EXPECT_TRUE(videoShown);
    EXPECT_EQ(State(), STATE_PLAYING) << "it goes on when the dialog closes";
    EXPECT_TRUE(IsVisible(IDC_PAUSE));
    ASSERT_TRUE(WaitForPosition(positionUnder + 200, 20000)) << w.Engine().GetPosition();
}

TEST_F(SettingsButtonTest, ThePausedRecordingStaysPausedAfterTheDialog) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = MakeWindow();
    OpenFolderWithSetting();
    DoubleClickRow(2);
    ASSERT_TRUE(WaitForPosition(500, 20000)) << w.Engine().GetPosition();
    Click(IDC_PAUSE);
    ASSERT_EQ(State(), STATE_PAUSED);
    const qint64 paused = w.Engine().GetPosition();
    WithSettingsOpen([](CDlgSettings &) {});
    EXPECT_EQ(State(), STATE_PAUSED);
    EXPECT_EQ(w.Engine().GetPosition(), paused);
    EXPECT_TRUE(IsVisible(IDC_PLAY));
}

// Under the program's dark look a disabled tab drew its caption as an
// enabled one does: the palette had no disabled colour for window texts.
TEST_F(SettingsButtonTest, TheNetworkTabLooksDisabledWhileItIsOff) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    const QPalette palette = QApplication::palette();
    const QString style = QApplication::style()->name();
    CDashviewApp::ApplyLook();
    MakeWindow();
    OpenFolderWithSetting(); // no rec_setup.cfg: NETWORK FUNCTION is Off
    QImage off, on;
    QRect tab;
    WithSettingsOpen([&](CDlgSettings &dialog) {
        CXTabCtrl *tabs = dialog.Tabs();
        ASSERT_FALSE(tabs->IsTabEnabled(1));
        tab = tabs->tabBar()->tabRect(1);
        off = tabs->tabBar()->grab(tab).toImage();
        tabs->EnableTab(1, true);
        on = tabs->tabBar()->grab(tab).toImage();
    });
    QApplication::setPalette(palette);
    QApplication::setStyle(style);
    ASSERT_FALSE(off.isNull());
    EXPECT_NE(off, on) << "the disabled NETWORK tab draws like the enabled one";
}

} // namespace
} // namespace dashview::uitest
