// The keys of dashview-play in the window: each does what its button does,
// with the list holding the focus, and the buttons' tool tips name them.
#include "window_fixture.h"

#include "string_table.h"
#include "wnd_screen.h"
#include "wnd_screen_base.h"
#include "xvfb_server.h"

#include <QTest>
#include <QTreeWidget>

namespace dashview::uitest {
namespace {

// Sends keys to the list of a live window and reads the outcome from the player state, the engine
// and the buttons. Start makes the window active and focuses the list; Press then aims each key at
// the list, so keys a list could use itself, such as Space, must still reach the player. The long
// test is one chain: each step starts from the state the step before left, and from the second
// Space on the player is expected to stay paused or come back to it.
class KeysTest : public WindowTest {
protected:
    // The window must be active before the list can hold the keyboard focus. ADD_FAILURE records a
    // failure without returning, which a method that returns a reference needs.
    CDashviewDlg &Start() {
        CDashviewDlg &w = MakeWindow();
        if (!w.EngineReady())
            ADD_FAILURE() << "the engine did not start";
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w))
            ADD_FAILURE() << "the window never became active";
        w.List()->setFocus();
        return w;
    }
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window_->List(), Qt::Key(key), modifiers);
    }
    // Both conditions must hold in the same poll, so a position reached while the player has not
    // yet paused again does not count. Gives up after 20 seconds.
    bool PausedAt(const std::function<bool(qint64)> &where) {
        return WaitFor([&] { return State() == STATE_PAUSED && where(window_->Engine().GetPosition()); }, 20000);
    }
};

TEST_F(KeysTest, KeysDriveThePlayerAsItsButtonsDo) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = Start();
    Press(Qt::Key_Space); // nothing to play yet: the buttons are disabled
    EXPECT_EQ(State(), STATE_STOPPED);

    OpenFolder(FlatDemoFolder(dir_));
    SelectRow(2); // 083020_NF, three channels
    w.List()->setFocus();
    Press(Qt::Key_Space);
    EXPECT_EQ(State(), STATE_PLAYING);
    EXPECT_EQ(SelectedRow(), 2) << "the list took the key";
    ASSERT_TRUE(WaitForPosition(300));
    Press(Qt::Key_Space);
    EXPECT_EQ(State(), STATE_PAUSED);
    EXPECT_TRUE(IsVisible(IDC_PLAY));

    const qint64 from = w.Engine().GetPosition();
    Press(Qt::Key_Right);
    // The jump is 2 seconds and 100 ms of slack is allowed. Paused at 350, Right must land at 2250
    // or later; from a landing at 2340, Left must reach 440 or earlier.
    ASSERT_TRUE(PausedAt([&](qint64 ms) { return ms >= from + 1900; })) << w.Engine().GetPosition();
    const qint64 jumped = w.Engine().GetPosition();
    Press(Qt::Key_Left);
    ASSERT_TRUE(PausedAt([&](qint64 ms) { return ms <= jumped - 1900; })) << w.Engine().GetPosition();
    Press(Qt::Key_S); // one frame: less than a position report tells
    EXPECT_EQ(State(), STATE_PAUSED);
    EXPECT_TRUE(IsVisible(IDC_PLAY));

    // The order matters, as each row starts from the speed the row before left. State 1 is half
    // speed, 2 normal, and 3 to 6 are 2x to 16x. The fifth ] stays at 6 and the last [ stays at 1,
    // while Plus at 5 goes straight back to 2 instead of one step up.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int speed;
    } speeds[] = {{Qt::Key_Minus, Qt::NoModifier, 1},
                  {Qt::Key_Plus, Qt::NoModifier, 2},
                  {Qt::Key_Minus, Qt::KeypadModifier, 1},
                  {Qt::Key_Equal, Qt::NoModifier, 2},
                  // ] and [ step through 2x, 4x, 8x and 16x, which have no button.
                  {Qt::Key_BracketRight, Qt::NoModifier, 3},
                  {Qt::Key_BracketRight, Qt::NoModifier, 4},
                  {Qt::Key_BracketRight, Qt::NoModifier, 5},
                  {Qt::Key_BracketRight, Qt::NoModifier, 6},
                  {Qt::Key_BracketRight, Qt::NoModifier, 6},
                  {Qt::Key_BracketLeft, Qt::NoModifier, 5},
                  {Qt::Key_Plus, Qt::NoModifier, 2},
                  {Qt::Key_BracketLeft, Qt::NoModifier, 1},
                  {Qt::Key_BracketLeft, Qt::NoModifier, 1},
                  {Qt::Key_Equal, Qt::NoModifier, 2}};
    for (const auto &s : speeds) {
        Press(s.key, s.modifiers);
        EXPECT_EQ(w.SpeedState(), s.speed) << s.key;
        EXPECT_EQ(w.Engine().GetSpeed(), s.speed) << s.key;
        // From state 3 up, neither speed button may be checked.
        EXPECT_EQ(IsChecked(IDC_SPEED05X), s.speed == 1) << s.key;
        EXPECT_EQ(IsChecked(IDC_SPEED1X), s.speed == 2) << s.key;
    }

    // Queues the answer for the save question; an empty queue afterwards shows that it was asked.
    captureNames_.push_back(dir_.filePath(QStringLiteral("key.jpg")));
    Press(Qt::Key_C);
    EXPECT_TRUE(captureNames_.empty()) << "C did not ask where to save";

    for (int key : {Qt::Key_Q, Qt::Key_Escape}) {
        asked_.clear();
        Press(key); // asks; the answer No keeps the window
        ASSERT_EQ(asked_.size(), 1u) << key;
        EXPECT_EQ(asked_[0], res::LoadString(res::IDS_QUIT));
        EXPECT_TRUE(w.isVisible());
    }
    EXPECT_EQ(State(), STATE_PAUSED);
}

TEST_F(KeysTest, FlipAndMirrorKeysActOnTheEnlargedPane) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = Start();
    OpenFolder(FlatDemoFolder(dir_));
    DoubleClickRow(2);
    ASSERT_TRUE(WaitForPosition(200));
    QTest::mouseDClick(w.VideoArea()->Pane(1), Qt::LeftButton, {}, QPoint(10, 10));
    // The double click may have moved the focus to the pane.
    w.List()->setFocus();
    Press(Qt::Key_F);
    Press(Qt::Key_M);
    EXPECT_EQ(w.Engine().GetFlip(1), 1);
    EXPECT_EQ(w.Engine().GetMirror(1), 1);
    EXPECT_TRUE(IsChecked(IDC_FLIP));
    EXPECT_TRUE(IsChecked(IDC_MIRROR));
}

TEST_F(KeysTest, TheButtonsToolTipsNameTheirKeys) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = Start();
    const struct {
        int control;
        const char *tip;
    } cases[] = {
        {IDC_PLAY, "Play (Space)"},
        {IDC_PAUSE, "Pause (Space)"},
        {IDC_PREV_1, "Back 2 seconds (Left arrow)"},
        {IDC_NEXT_1, "Forward 2 seconds (Right arrow)"},
        {IDC_FRAME, "Next frame (S)"},
        {IDC_SPEED1X, "Normal speed (+)"},
        {IDC_SPEED05X, "Half speed (-)"},
        {IDC_CAPTURE, "Save still images (C)"},
        {IDC_EXIT, "Quit (Esc, Q)"},
        {IDC_OPEN, "Open"},
    };
    // Whole texts are compared, so a button without a key, such as IDC_OPEN, must not name one.
    for (const auto &c : cases)
        EXPECT_EQ(w.Control(c.control)->toolTip().toStdString(), c.tip);
}

} // namespace
} // namespace dashview::uitest
