// Pictures of the main window for people to look at, written into the
// build folder's screenshots/ (they check nothing but that they were made).
#include "window_fixture.h"

#include "user_noti.h"
#include "wnd_screen.h"
#include "wnd_screen_base.h"
#include "xvfb_server.h"

#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

namespace dashview::uitest {
namespace {

using ScreenshotTest = WindowTest;

TEST_F(ScreenshotTest, NormalFullScreenAndKorean) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    MakeWindow();
    OpenFolder(FlatDemoFolder(dir_));
    SaveScreenshot(QStringLiteral("main-normal.png"));
    Click(IDC_FULL);
    ASSERT_TRUE(WaitFor([&] { return window_->size() != QSize(1024, 675); }, 3000));
    SaveScreenshot(QStringLiteral("main-full-screen.png"));
    window_.reset();

    MakeWindow(QStringLiteral("Korean"));
    OpenFolder(FlatDemoFolder(dir_));
    // The window's own texts are its bitmaps; the popup shows the language.
    CUserNoti popup(window_.get());
    popup.ShowNow();
    SaveScreenshot(QStringLiteral("main-korean.png"));
}

TEST_F(ScreenshotTest, PlayingThreeChannelsAndOneEnlargedAndZoomed) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = MakeWindow();
    OpenFolder(FlatDemoFolder(dir_));
    SelectRow(2);
    Click(IDC_PLAY);
    ASSERT_TRUE(WaitFor([&] { return w.Engine().GetPosition() >= 1500; }));
    Click(IDC_PAUSE);
    SaveScreenshot(QStringLiteral("main-playing.png"));

    QWidget *pane = w.VideoArea()->Pane(0);
    QTest::mouseDClick(pane, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(w.VideoArea()->Enlarged(), 1);
    CWndScreenBase::SetTickSource([] {
        static qint64 t = 0;
        return t += 1000;
    });
    for (int i = 0; i < 2; ++i) {
        QWheelEvent wheel(QPointF(100, 100), pane->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pane, &wheel);
    }
    CWndScreenBase::SetTickSource({});
    w.OnSliderTrack(IDC_POSITION_SLIDER, 2000); // a fresh picture at the new size
    QTest::qWait(500);
    SaveScreenshot(QStringLiteral("main-enlarged-zoomed.png"));
}

} // namespace
} // namespace dashview::uitest
