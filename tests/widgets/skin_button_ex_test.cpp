/*
 * Sends mouse and key input to a button with four bitmaps, then checks its check state, its
 * clicked signal and the bitmap it paints. The fixture opens a new window for each test, Make
 * places a ready button in it, and Shown turns the colour of one grabbed pixel back into a bitmap
 * index. One pixel is enough because each bitmap is a single solid colour.
 * QTEST_QPA_MOUSE_HANDLING has to be defined before QTest is included, since it selects code
 * inside that header.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
// Mouse input through the window, as the platform delivers it: enter and
// leave events, the implicit grab and double-click synthesis included.
#define QTEST_QPA_MOUSE_HANDLING
#include <QTest>

#include <memory>

#include "skin_button_ex.h"
#include "test_pixmaps.h"

namespace dashview {
namespace {

using testing::PixelAt;
using testing::Solid;

// The four colours must stay distinct: Shown returns the first match, so two equal ones would hide
// a wrong bitmap.
const QColor kB0(200, 0, 0);
const QColor kB1(0, 200, 0);
const QColor kB2(0, 0, 200);
const QColor kB3(200, 200, 0);
// Inside() must fall within this size and Outside() beyond it.
constexpr QSize kSize(30, 12);

class SkinButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->resize(120, 60);
        window_->show();
        // A fatal failure in SetUp makes gtest skip the test body, so no test sends input to a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    CSkinButtonEx *Make(CSkinButtonEx::Kind kind = CSkinButtonEx::Toggle, QPoint at = {10, 10}) {
        // The window is handed over as the parent, and a Qt parent deletes its children, so the
        // tests keep plain pointers and delete nothing.
        auto *button = new CSkinButtonEx(window_.get(), kind);
        button->SetBitmaps(Solid(kSize, kB0), Solid(kSize, kB1), Solid(kSize, kB2), Solid(kSize, kB3));
        button->move(at);
        // A child created after its parent was shown stays hidden until it is shown itself.
        button->show();
        return button;
    }

    // Which of B0..B3 the button shows (-1: none of them).
    static int Shown(CSkinButtonEx *button) {
        // Samples the centre, (15, 6) for a 30x12 button. PixelAt grabs the widget afresh on each
        // call, so the answer is for the state at this moment.
        const QColor c = PixelAt(*button, kSize.width() / 2, kSize.height() / 2);
        const QColor all[] = {kB0, kB1, kB2, kB3};
        for (int i = 0; i < 4; ++i)
            if (c == all[i])
                return i;
        return -1;
    }

    // Points in button coordinates.
    static QPoint Inside() { return {5, 5}; }
    // For a button at (10, 10) this is (70, 50) in the window: off the button but still inside the
    // 120x60 window.
    static QPoint Outside() { return {60, 40}; }
    void Press(CSkinButtonEx *b, QPoint p) { QTest::mousePress(b, Qt::LeftButton, {}, p); }
    void Release(CSkinButtonEx *b, QPoint p) { QTest::mouseRelease(b, Qt::LeftButton, {}, p); }
    void Click(CSkinButtonEx *b) { QTest::mouseClick(b, Qt::LeftButton, {}, Inside()); }

    std::unique_ptr<QWidget> window_;
};

TEST_F(SkinButtonTest, IsAToggleSizedLikeItsFirstBitmap) {
    CSkinButtonEx *button = Make();
    EXPECT_EQ(button->kind(), CSkinButtonEx::Toggle);
    EXPECT_TRUE(button->isCheckable());
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(button->size(), kSize);
    // High-resolution artwork sizes the button by its logical size.
    const QPixmap sharp = Solid(kSize, kB0, 2.0);
    // At ratio 2 the pixmap holds 60x24 pixels, yet the button must still come out at 30x12.
    button->SetBitmaps(sharp, sharp, sharp, sharp);
    EXPECT_EQ(button->size(), kSize);
    EXPECT_EQ(Shown(button), 0);
}

// One walk through every state: the bitmap shown must follow the check
// state and the mouse, including a press dragged off the button.
TEST_F(SkinButtonTest, BitmapFollowsCheckAndMouseState) {
    // Expected bitmaps at rest, hovered and pressed: 0, 1, 2 while unchecked and 2, 3, 0 while
    // checked. The pressed look is thus the resting look of the state that the release will bring.
    CSkinButtonEx *button = Make();
    EXPECT_EQ(Shown(button), 0) << "unchecked";
    QTest::mouseMove(button, Inside());
    EXPECT_EQ(Shown(button), 1) << "unchecked, hovered";
    Press(button, Inside());
    EXPECT_EQ(Shown(button), 2) << "unchecked, pressed";
    QTest::mouseMove(button, Outside());
    // QAbstractButton by default clears isDown() when a held press is dragged off, so a look taken
    // from isDown() alone would not stay pressed here.
    EXPECT_EQ(Shown(button), 2) << "unchecked, pressed and dragged off";
    // Back onto the button first, because a release outside would not toggle it.
    QTest::mouseMove(button, Inside());
    Release(button, Inside());
    ASSERT_TRUE(button->isChecked());
    EXPECT_EQ(Shown(button), 3) << "checked, hovered";
    QTest::mouseMove(button, Outside());
    QTest::mouseMove(window_.get(), {110, 50});
    EXPECT_EQ(Shown(button), 2) << "checked";
    QTest::mouseMove(button, Inside());
    Press(button, Inside());
    EXPECT_EQ(Shown(button), 0) << "checked, pressed";
    Release(button, Inside());
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(Shown(button), 1) << "unchecked, hovered again";
}

TEST_F(SkinButtonTest, ClickTogglesAndReportsAfterTheToggle) {
    CSkinButtonEx *button = Make();
    QList<bool> checkedAtClick;
    // Reading the state inside the handler pins the order: a signal sent before the toggle would
    // record {false, true}.
    QObject::connect(button, &QAbstractButton::clicked, [&] { checkedAtClick << button->isChecked(); });
    Click(button);
    EXPECT_TRUE(button->isChecked());
    Click(button);
    EXPECT_FALSE(button->isChecked()) << "a second click unchecks";
    EXPECT_EQ(checkedAtClick, (QList<bool>{true, false}));
}

TEST_F(SkinButtonTest, ReleaseOutsideNeitherTogglesNorClicks) {
    CSkinButtonEx *button = Make();
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    Press(button, Inside());
    QTest::mouseMove(button, Outside());
    // The press grabbed the mouse, so the button still receives this release although the pointer
    // is elsewhere.
    Release(button, Outside());
    EXPECT_FALSE(button->isChecked());
    EXPECT_TRUE(clicked.isEmpty());
    EXPECT_EQ(Shown(button), 0) << "no pressed or hover look left behind";
}

TEST_F(SkinButtonTest, SpaceTogglesLikeAClick) {
    CSkinButtonEx *button = Make();
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(clicked.size(), 1);
    // Bitmap 2 and not 3, since the key toggles the button without the mouse hovering over it.
    EXPECT_EQ(Shown(button), 2);
}

// Windows turns the second press of a double-click into a double-click
// message; both presses must count, so the button ends where it began.
TEST_F(SkinButtonTest, DoubleClickActsAsTwoClicks) {
    CSkinButtonEx *button = Make();
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseDClick(button, Qt::LeftButton, {}, Inside());
    EXPECT_EQ(clicked.size(), 2);
    // The first click checks, the second unchecks.
    EXPECT_FALSE(button->isChecked());
}

TEST_F(SkinButtonTest, SetCheckedRepaintsWithTheCheckedBitmap) {
    CSkinButtonEx *button = Make();
    button->setChecked(true);
    EXPECT_EQ(Shown(button), 2);
    button->setChecked(false);
    EXPECT_EQ(Shown(button), 0);
}

TEST_F(SkinButtonTest, DisabledButtonLooksEnabledButIgnoresClicks) {
    CSkinButtonEx *button = Make();
    // Starting out checked makes a click that got through visible, as it would uncheck the button.
    button->setChecked(true);
    button->setEnabled(false);
    EXPECT_EQ(Shown(button), 2);
    Click(button);
    EXPECT_TRUE(button->isChecked());
}

TEST_F(SkinButtonTest, WithoutTheFirstBitmapNothingIsDrawn) {
    CSkinButtonEx *button = Make();
    button->SetBitmaps(QPixmap(), Solid(kSize, kB1), Solid(kSize, kB2), Solid(kSize, kB3));
    EXPECT_EQ(Shown(button), -1);
    // Checked would normally show bitmap 2, which is set here; the missing first one suppresses
    // that as well.
    button->setChecked(true);
    EXPECT_EQ(Shown(button), -1);
}

TEST_F(SkinButtonTest, RadioButtonsCheckAndUncheckEachOther) {
    CSkinButtonEx *first = Make(CSkinButtonEx::Radio, {10, 10});
    // The first button covers x 10 to 39 and this one starts at 50, so a click at Inside() meets
    // just one of them.
    CSkinButtonEx *second = Make(CSkinButtonEx::Radio, {50, 10});
    Click(first);
    EXPECT_TRUE(first->isChecked());
    Click(first);
    EXPECT_TRUE(first->isChecked()) << "a radio click checks, never unchecks";
    Click(second);
    EXPECT_TRUE(second->isChecked());
    EXPECT_FALSE(first->isChecked());
}

TEST_F(SkinButtonTest, PushButtonClicksButNeverChecks) {
    CSkinButtonEx *button = Make(CSkinButtonEx::Push);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    Click(button);
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_FALSE(button->isChecked());
    // Click leaves the pointer at Inside(), hence the hover bitmap.
    EXPECT_EQ(Shown(button), 1) << "hovered after the click";
}

} // namespace
} // namespace dashview
