/*
 * Keeps two pictures in step with the playback position: the accelerometer strip this widget
 * paints itself, and a speed readout that the parent window paints through PaintSpeed.
 * ShowTelemetry empties both, and SetDuration must follow it, since no graph is drawn while the
 * duration is 0. Each position then goes through UpdateSpeed, which asks the parent to repaint the
 * readout, and UpdateGraph, which repaints the strip. The curves are kept as one image per
 * recording and duration, so a new position draws over a finished picture.
 */
#include "wnd_car_data.h"

#include <QPainter>

#include <utility>

namespace dashview {

namespace {

constexpr QPoint kGraphAt{44, 20};
constexpr int kDigitY = 588;
// Left edges in the parent window's coordinates. Digits 51 wide leave small gaps: 730 + 51 = 781
// before 787, and 787 + 51 = 838 before 843.
constexpr int kDigitX[3] = {730, 787, 843};
// The recess behind the readout covers the band's word mark.
const QRect kReadoutRect(696, 584, 316, 82);
const QColor kDashColour(0x8d, 0x97, 0xa2);

} // namespace

CWndCarData::CWndCarData(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WndCarData"));
    // Qt no longer clears the widget before painting, so paintEvent must fill the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CWndCarData::LoadBitmaps(const QPixmap &background, const std::array<QPixmap, 10> &digits) {
    background_ = background.toImage();
    // The old curves were drawn over the old background; the next position draws them afresh.
    curves_ = QImage();
    digits_ = digits;
}

void CWndCarData::ShowTelemetry(const CTextData *telemetry) {
    telemetry_ = telemetry;
    curves_ = QImage();
    graph_ = QImage();
    // Until SetDuration gives the new length, UpdateGraph returns early and paintEvent shows the
    // bare background, because graph_ is null.
    durationMs_ = 0;
    speed_ = {};
    drawnSpeed_.reset();
    update();
    if (parentWidget())
        parentWidget()->update(SpeedRect());
}

void CWndCarData::UpdateSpeed(int64_t positionMs) {
    // The maximised window shows the digits too: never "full screen" here.
    if (const auto speed = NextSpeed(speed_, telemetry_, positionMs, false, unit_)) {
        drawnSpeed_ = *speed;
        if (parentWidget())
            parentWidget()->update(SpeedRect());
    }
}

void CWndCarData::SetSpeedUnit(SpeedUnit unit) {
    if (unit == unit_)
        return;
    unit_ = unit;
    // Digits of the old unit must not stand beside the new word.
    speed_ = {};
    drawnSpeed_.reset();
    if (parentWidget())
        parentWidget()->update(SpeedRect());
}

void CWndCarData::SetDuration(int32_t durationMs) {
    // The curves are drawn for one duration; setting the same value again keeps them.
    if (durationMs != durationMs_)
        curves_ = QImage();
    durationMs_ = durationMs;
}

void CWndCarData::UpdateGraph(int64_t positionMs) {
    // A position past the end leaves the last graph standing; one equal to the duration is still
    // drawn.
    if (durationMs_ == 0 || durationMs_ < positionMs)
        return;
    if (curves_.isNull())
        curves_ = RenderCurves(background_, telemetry_, durationMs_);
    QImage graph = RenderGraphOver(curves_, telemetry_, durationMs_, positionMs);
    if (graph.isNull())
        return;
    graph_ = std::move(graph);
    update(QRect(kGraphAt, QSize(kGraphWidth, kGraphHeight)));
}

QRect CWndCarData::SpeedRect() const {
    return kReadoutRect.translated(readoutShift_);
}

void CWndCarData::SetReadoutAt(QPoint at) {
    // The shift counts from the default corner: at = (700, 600) gives (4, 16), which moves the
    // first digit from x = 730 to 734.
    const QPoint shift = at - kReadoutRect.topLeft();
    if (shift == readoutShift_)
        return;
    // SpeedRect follows the shift, so the old place is repainted before the change and the new one
    // after it; otherwise the old readout would stay on the window.
    if (parentWidget())
        parentWidget()->update(SpeedRect());
    readoutShift_ = shift;
    if (parentWidget())
        parentWidget()->update(SpeedRect());
}

std::optional<int> CWndCarData::ShownDigitsValue() const {
    if (!telemetry_)
        return std::nullopt;
    return drawnSpeed_;
}

// Together with ShownDigitsValue this separates three states: no recording, a recording without a
// speed yet, and one with a speed.
bool CWndCarData::ShowsDashes() const {
    return telemetry_ && !drawnSpeed_;
}

void CWndCarData::PaintSpeed(QPainter &painter) const {
    const auto speed = ShownDigitsValue();
    if (!speed && !ShowsDashes())
        return;
    // The painter is the caller's, so the shift, pen, brush and font set here are undone at the
    // end.
    painter.save();
    painter.translate(readoutShift_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x2a, 0x30, 0x37));
    painter.setBrush(QColor(0x0c, 0x0e, 0x11));
    // The half-pixel inset centres the one-pixel pen on whole pixels, which keeps the border
    // inside the rectangle given to update().
    painter.drawRoundedRect(QRectF(kReadoutRect).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    if (speed) {
        const auto digits = SpeedDigits(*speed);
        for (int i = 0; i < 3; ++i)
            painter.drawPixmap(kDigitX[i], kDigitY, digits_[size_t(digits[size_t(i)])]);
    } else {
        // No speed known yet: a bar where each digit goes, never a number.
        for (int x : kDigitX)
            painter.fillRect(QRect(x + 10, kDigitY + 33, 31, 8), kDashColour);
    }
    painter.setPen(QColor(0x8d, 0x97, 0xa2));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(902, 630, 100, 24), Qt::AlignLeft | Qt::AlignVCenter, SpeedUnitName(unit_));
    painter.restore();
}

void CWndCarData::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x06, 0x07, 0x08));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    // Axis marks left of the strip: +2 g at its top, 0 in the middle.
    painter.setPen(QColor(0x5b, 0x64, 0x6e));
    // Each label box is 14 high and centred on its mark: the 0 mark lies at 20 + 30 = 50, so its
    // box starts at 43.
    const int top = kGraphAt.y();
    const std::pair<int, const char *> marks[] = {{top, "+2g"}, {top + 30, "0"}, {top + 60, "-2g"}};
    for (const auto &[y, label] : marks)
        painter.drawText(QRect(4, y - 7, 36, 14), Qt::AlignRight | Qt::AlignVCenter, QString::fromLatin1(label));
    // Legend above the strip, in the curves' colours.
    const char *names[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        const QRect swatch(44 + i * 46, 6, 12, 3);
        painter.fillRect(swatch, QColor(kCurveColours[i]));
        painter.setPen(QColor(0x8d, 0x97, 0xa2));
        painter.drawText(QRect(60 + i * 46, 0, 24, 16), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromLatin1(names[i]));
    }
    if (!background_.isNull())
        painter.drawImage(kGraphAt, graph_.isNull() ? background_ : graph_);
}

} // namespace dashview
