// Flip, Mirror and the wheel act on an enlarged pane only; in the grid the
// window says how to reach them instead of doing nothing in silence.
#include "window_fixture.h"

#include "pane_geometry.h"
#include "string_table.h"
#include "wnd_screen.h"
#include "wnd_screen_base.h"
#include "xvfb_server.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

namespace dashview::uitest {
namespace {

// Gives the same input to the window in two states, the grid and one enlarged pane, and compares
// what it changes. PlayInTheGrid sets up the first state with a recording playing, and a double
// click on a pane leads to the second. Input refused in the grid must leave flip, mirror or zoom
// as they were and put the hint in the area's NoteText; with a pane enlarged it must act and the
// note must be empty.
class GridHintTest : public WindowTest {
protected:
    // The checks are EXPECT because a method that returns a reference cannot hold gtest's ASSERT
    // macros, so a test goes on even when a step here has failed.
    CDashviewDlg &PlayInTheGrid() {
        CDashviewDlg &w = MakeWindow();
        EXPECT_TRUE(w.EngineReady());
        OpenFolder(FlatDemoFolder(dir_));
        DoubleClickRow(2);
        EXPECT_TRUE(WaitForPosition(200));
        EXPECT_EQ(w.VideoArea()->Enlarged(), 0);
        return w;
    }

    // An angle delta of 120 is one notch of a common wheel. sendEvent returns after delivery, so
    // the effect can be checked at once.
    static void Wheel(QWidget *pane) {
        const QPointF at(20, 20);
        QWheelEvent wheel(at, pane->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(pane, &wheel);
    }

    // The area's own drawing where the fixed picture lies (the panes are the
    // engine's).
    static QImage Shown(CWndScreenBase *area) {
        return area->grab(LayoutPanes(area->width(), area->height(), 0, -1).fixedPicture).toImage();
    }
};

TEST_F(GridHintTest, TheTipsOfFlipAndMirrorSayAPaneMustBeEnlarged) {
    for (const char *language : {"English", "Korean"}) {
        CDashviewDlg &w = MakeWindow(QString::fromLatin1(language));
        const QString hint = res::LoadString(res::IDS_ENLARGE_FIRST);
        for (int id : {IDC_FLIP, IDC_MIRROR}) {
            const QString tip = w.Control(id)->toolTip();
            EXPECT_TRUE(tip.contains(hint)) << language << " " << tip.toStdString();
            EXPECT_FALSE(tip.startsWith(hint)) << "the button's own name comes first";
        }
        window_.reset();
    }
}

TEST_F(GridHintTest, FlipAndMirrorInTheGridChangeNothingButShowHowOnTheVideo) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = PlayInTheGrid();
    CWndScreenBase *area = w.VideoArea();
    const QImage before = Shown(area);
    for (int id : {IDC_FLIP, IDC_MIRROR}) {
        // Cleared before each button, or Mirror would pass on the note that Flip left.
        area->ShowNote(QString());
        Click(id);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(w.Engine().GetFlip(ch), 0);
            EXPECT_EQ(w.Engine().GetMirror(ch), 0);
        }
        EXPECT_FALSE(IsChecked(id));
        EXPECT_EQ(area->NoteText(), res::LoadString(res::IDS_ENLARGE_FIRST)) << id;
    }
    EXPECT_NE(Shown(area), before) << "the note is drawn where the user looks";
    SaveScreenshot(QStringLiteral("grid-hint.png"));

    // Enlarged, the buttons act and the note goes.
    QTest::mouseDClick(area->Pane(1), Qt::LeftButton, {}, QPoint(10, 10));
    // Enlarged() is 1 for pane 1 here and for pane 0 in the wheel test, so it does not tell which
    // pane is enlarged.
    ASSERT_EQ(area->Enlarged(), 1);
    EXPECT_TRUE(area->NoteText().isEmpty());
    Click(IDC_FLIP);
    EXPECT_EQ(w.Engine().GetFlip(1), 1);
    EXPECT_TRUE(area->NoteText().isEmpty());
}

TEST_F(GridHintTest, TheWheelOverTheGridShowsTheHintAndZoomsOnlyWhenEnlarged) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = PlayInTheGrid();
    CWndScreenBase *area = w.VideoArea();
    CWndScreen *pane = area->Pane(0);
    // Each notch a second after the last: the debounce lets every one through.
    CWndScreenBase::SetTickSource([t = qint64(0)]() mutable { return t += 1000; });
    Wheel(pane);
    EXPECT_EQ(pane->ZoomLevel(), CWndScreen::kMinZoom);
    EXPECT_EQ(area->NoteText(), res::LoadString(res::IDS_ENLARGE_FIRST));

    QTest::mouseDClick(pane, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(area->Enlarged(), 1);
    Wheel(pane);
    EXPECT_EQ(pane->ZoomLevel(), CWndScreen::kMinZoom + 1);
    EXPECT_TRUE(area->NoteText().isEmpty());
    // The tick source is static, so the counting one would otherwise stay in force for later
    // tests.
    CWndScreenBase::SetTickSource({});
}

} // namespace
} // namespace dashview::uitest
