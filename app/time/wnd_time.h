// The bitmap clock showing minutes and seconds (mm:ss) in the skin's digit
// font, 39 x 13 pixels. The picture lives in an off-screen pixmap; a new time
// redraws only the digits that changed, and the window is repainted only
// when the time changed.
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <array>

#include "time_digits.h"

namespace dashview {

class CWndTime : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 39;
    static constexpr int kHeight = 13;

    explicit CWndTime(QWidget *parent = nullptr);

    // Digits are 8 x 13 and the colon 3 x 13 (device-independent pixels);
    // the background fills the window. Builds the picture for the digits
    // currently on display (00:00 on a fresh display).
    void LoadBitmaps(const std::array<QPixmap, 10> &digits, const QPixmap &colon, const QPixmap &background);

    // Minutes past 99 show 99:59 (see ClampClockTime).
    void SetTime(int minutes, int seconds);

    // The digits in the picture, e.g. "09:59".
    QString ShownText() const;
    // How many SetTime calls changed the picture and asked for a repaint.
    int RepaintCount() const { return repaintCount_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void BuildPicture();
    void DrawDigit(int place, int digit);

    std::array<QPixmap, 10> digits_;
    QPixmap colon_;
    QPixmap background_;
    QPixmap picture_;
    std::array<int, kDigitPlaces> pictureDigits_{0, 0, 0, 0};
    ClockTime shown_ = kNothingShown;
    int repaintCount_ = 0;
};

} // namespace dashview
