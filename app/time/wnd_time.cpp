/*
 * Keeps a ready-made picture of the clock and copies it to the window on each paint. LoadBitmaps
 * builds the whole picture, while SetTime compares the new time with the last one and has
 * DrawDigit replace single places. The digits drawn are remembered apart from the time set, so new
 * artwork can be loaded without setting the time again.
 */
#include "wnd_time.h"

#include <QPainter>
#include <algorithm>

#include "pixmap_part.h"

namespace dashview {

namespace {

// Each digit is 8 wide with a gap of 1 after it: 0 to 7, 9 to 16, the colon at 18 to 20, then 22
// to 29 and 31 to 38.
constexpr std::array<int, kDigitPlaces> kDigitX{0, 9, 22, 31};
constexpr int kColonX = 18;
constexpr QSize kDigitSize(8, 13);

} // namespace

CWndTime::CWndTime(QWidget *parent) : QWidget(parent) {
    setFixedSize(kWidth, kHeight);
}

void CWndTime::LoadBitmaps(const std::array<QPixmap, 10> &digits, const QPixmap &colon, const QPixmap &background) {
    digits_ = digits;
    colon_ = colon;
    background_ = background;
    BuildPicture();
    update();
}

void CWndTime::BuildPicture() {
    // As sharp as the sharpest artwork, whatever the screen.
    qreal ratio = std::max<qreal>(1.0, background_.devicePixelRatio());
    for (const QPixmap &pixmap : digits_)
        ratio = std::max(ratio, pixmap.devicePixelRatio());
    ratio = std::max(ratio, colon_.devicePixelRatio());

    picture_ = QPixmap(QSize(kWidth, kHeight) * ratio);
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::transparent);
    {
        // This painter must end before DrawDigit opens its own on the same pixmap, hence the
        // block.
        QPainter painter(&picture_);
        DrawPixmapPart(painter, QRect(0, 0, kWidth, kHeight), background_);
        if (!colon_.isNull())
            painter.drawPixmap(QPoint(kColonX, 0), colon_);
    }
    for (int place = 0; place < kDigitPlaces; ++place)
        DrawDigit(place, pictureDigits_[place]);
}

void CWndTime::DrawDigit(int place, int digit) {
    // Recorded even when there is no picture yet, so a time set before the artwork is loaded
    // appears once BuildPicture runs. The digit indexes digits_ and must be 0 to 9.
    pictureDigits_[place] = digit;
    if (picture_.isNull())
        return;
    const QPixmap &bitmap = digits_[digit];
    QPainter painter(&picture_);
    // Background first, so digit artwork with transparent parts does not
    // leave the old digit showing through.
    const QRect area(QPoint(kDigitX[place], 0), bitmap.isNull() ? kDigitSize : LogicalSize(bitmap));
    // Source mode really writes the transparent pixels; with SourceOver the fill would change
    // nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    DrawPixmapPart(painter, area, background_);
    if (!bitmap.isNull())
        painter.drawPixmap(area.topLeft(), bitmap);
}

void CWndTime::SetTime(int minutes, int seconds) {
    const ClockTime next = ClampClockTime(minutes, seconds);
    if (next == shown_)
        return;
    const std::array<bool, kDigitPlaces> changed = ChangedDigitPlaces(shown_, next);
    const std::array<int, kDigitPlaces> digits = ClockDigits(next);
    for (int place = 0; place < kDigitPlaces; ++place) {
        if (changed[place])
            DrawDigit(place, digits[place]);
    }
    shown_ = next;
    ++repaintCount_;
    update();
}

QString CWndTime::ShownText() const {
    const auto &d = pictureDigits_;
    return QStringLiteral("%1%2:%3%4").arg(d[0]).arg(d[1]).arg(d[2]).arg(d[3]);
}

void CWndTime::paintEvent(QPaintEvent *) {
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), picture_);
}

} // namespace dashview
