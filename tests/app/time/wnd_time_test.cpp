/*
 * Tests the minutes-and-seconds clock widget by giving it plain coloured artwork and reading its
 * picture back. Since every digit bitmap has a colour of its own, one pixel from the middle of a
 * place tells which digit is drawn there. The fixture makes a clock with this artwork before each
 * test; the tests then set times and compare the grabbed picture, the text the clock reports and
 * its count of repaints.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include <memory>

#include "wnd_time.h"

namespace dashview {
namespace {

// Digit d is a solid colour of its own; colon white; background black.
QColor DigitColour(int d) {
    // Steps of 36 degrees give ten hues from 0 to 324, all different. The change to RGB matters
    // because QColor's equality also compares the colour model, and pixelColor() gives RGB.
    return QColor::fromHsv(d * 36, 255, 230).toRgb();
}

QPixmap Solid(QSize size, QColor colour, qreal ratio = 1.0) {
    // The size is in logical pixels: 8x13 at ratio 2 makes a pixmap of 16x26 that still lays out
    // as 8x13.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(colour);
    return pixmap;
}

std::array<QPixmap, 10> SolidDigits(qreal ratio = 1.0) {
    std::array<QPixmap, 10> digits;
    for (int d = 0; d < 10; ++d)
        digits[d] = Solid({8, 13}, DigitColour(d), ratio);
    return digits;
}

// Left edge of each digit, 8 wide: the last covers 31 to 38 and so ends with the 39-pixel
// background.
constexpr int kPlaceX[] = {0, 9, 22, 31};

class WndTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_unique<CWndTime>();
        clock_->LoadBitmaps(SolidDigits(), Solid({3, 13}, Qt::white), Solid({39, 13}, Qt::black));
    }

    // The clock as drawn on screen, read back digit by digit ("?" for a
    // place that shows no digit's colour), e.g. "09:59".
    QString Read() { return Read(*clock_); }
    static QString Read(CWndTime &clock) {
        QImage image = clock.grab().toImage();
        // On a high-resolution screen the grab has more pixels than the widget's size; scaling it
        // back lets the fixed sample points below hold.
        if (image.devicePixelRatio() != 1.0)
            image = image.scaled(clock.size());
        QString text;
        for (int place = 0; place < 4; ++place) {
            if (place == 2)
                text += image.pixelColor(19, 6) == QColor(Qt::white) ? ":" : "?";
            QChar digit('?');
            for (int d = 0; d < 10; ++d)
                if (image.pixelColor(kPlaceX[place] + 4, 6) == DigitColour(d))
                    digit = QChar('0' + d);
            text += digit;
        }
        return text;
    }

    std::unique_ptr<CWndTime> clock_;
};

TEST_F(WndTimeTest, FreshClockShowsZeroAndKeepsItsSize) {
    EXPECT_EQ(clock_->size(), QSize(39, 13));
    EXPECT_EQ(clock_->ShownText(), "00:00");
    EXPECT_EQ(Read(), "00:00");
    EXPECT_EQ(clock_->RepaintCount(), 0);
}

TEST_F(WndTimeTest, SettingZeroAfterCreationRepaintsOnce) {
    clock_->SetTime(0, 0);
    EXPECT_EQ(Read(), "00:00");
    EXPECT_EQ(clock_->RepaintCount(), 1);
}

TEST_F(WndTimeTest, SameTimeTwiceRepaintsOnce) {
    clock_->SetTime(3, 14);
    clock_->SetTime(3, 14);
    EXPECT_EQ(clock_->RepaintCount(), 1);
    clock_->SetTime(3, 15);
    EXPECT_EQ(clock_->RepaintCount(), 2);
}

TEST_F(WndTimeTest, PictureShowsEachTimeSet) {
    // Out-of-range values are limited, not carried over: 4:81 gives 04:59, not 05:21. Minutes past
    // 99 take the seconds with them, so 123:45 gives 99:59, not 99:45.
    const struct {
        int minutes, seconds;
        const char *shown;
    } cases[] = {
        {9, 59, "09:59"},  {10, 0, "10:00"},   {5, 7, "05:07"},   {59, 59, "59:59"}, {0, 0, "00:00"},
        {99, 59, "99:59"}, {123, 45, "99:59"}, {12, -3, "12:00"}, {4, 81, "04:59"},  {38, 26, "38:26"},
    };
    for (const auto &c : cases) {
        clock_->SetTime(c.minutes, c.seconds);
        EXPECT_EQ(Read(), c.shown) << c.minutes << ":" << c.seconds;
        EXPECT_EQ(clock_->ShownText(), c.shown);
    }
}

TEST_F(WndTimeTest, GapsBetweenDigitsKeepTheBackground) {
    // The columns checked lie between the digits at 0-7, 9-16, 22-29 and 31-38 and the colon at
    // 18-20.
    clock_->SetTime(88, 88);
    const QImage image = clock_->grab().toImage();
    for (int x : {8, 17, 21, 30})
        EXPECT_EQ(image.pixelColor(x, 6), QColor(Qt::black)) << "x " << x;
}

// Digit artwork with transparent parts: a new digit must not let the old
// one show through.
TEST_F(WndTimeTest, NewDigitReplacesTheOldOneCompletely) {
    std::array<QPixmap, 10> digits;
    for (int d = 0; d < 10; ++d) {
        QPixmap pixmap(8, 13);
        pixmap.fill(Qt::transparent);
        // Each digit is a single stripe in column d % 8, so 0 and 1 do not overlap and a leftover
        // 0 would stay visible beside the 1. The unnamed painter ends with this statement, before
        // the pixmap is copied.
        QPainter(&pixmap).fillRect(d % 8, 0, 1, 13, DigitColour(d));
        digits[d] = pixmap;
    }
    clock_->LoadBitmaps(digits, Solid({3, 13}, Qt::white), Solid({39, 13}, Qt::black));
    clock_->SetTime(0, 0);
    clock_->SetTime(0, 1);
    const QImage image = clock_->grab().toImage();
    EXPECT_EQ(image.pixelColor(31 + 0, 6), QColor(Qt::black)) << "old 0 gone";
    EXPECT_EQ(image.pixelColor(31 + 1, 6), DigitColour(1));
    EXPECT_EQ(image.pixelColor(22 + 0, 6), DigitColour(0)) << "untouched tens";
}

TEST_F(WndTimeTest, HighResolutionArtworkKeepsTheLayout) {
    clock_->LoadBitmaps(SolidDigits(2.0), Solid({3, 13}, Qt::white, 2.0), Solid({39, 13}, Qt::black, 2.0));
    clock_->SetTime(47, 12);
    EXPECT_EQ(Read(), "47:12");
    EXPECT_EQ(clock_->size(), QSize(39, 13));
}

// The time set before there is any artwork must be kept and drawn once the bitmaps arrive.
TEST_F(WndTimeTest, BitmapsLoadedLateShowTheCurrentTime) {
    CWndTime late;
    late.SetTime(12, 34);
    late.LoadBitmaps(SolidDigits(), Solid({3, 13}, Qt::white), Solid({39, 13}, Qt::black));
    EXPECT_EQ(Read(late), "12:34");
}

} // namespace
} // namespace dashview
