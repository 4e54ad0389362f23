#include "skin_button_ex.h"

#include <QMouseEvent>
#include <QPainter>

#include "pixmap_part.h"

namespace dashview {

CSkinButtonEx::CSkinButtonEx(QWidget *parent, Kind kind) : QAbstractButton(parent), kind_(kind) {
    setCheckable(kind != Push);
    setAutoExclusive(kind == Radio);
    // Hover is known from plain mouse moves, without a button held.
    setMouseTracking(true);
}

void CSkinButtonEx::SetBitmaps(const QPixmap &b0, const QPixmap &b1, const QPixmap &b2, const QPixmap &b3) {
    bitmaps_ = {b0, b1, b2, b3};
    if (!b0.isNull())
        resize(LogicalSize(b0));
    updateGeometry();
    update();
}

QSize CSkinButtonEx::sizeHint() const {
    return bitmaps_[0].isNull() ? QSize() : LogicalSize(bitmaps_[0]);
}

const QPixmap &CSkinButtonEx::CurrentBitmap() const {
    if (isChecked())
        return pressed_ ? bitmaps_[0] : hover_ ? bitmaps_[3] : bitmaps_[2];
    return pressed_ ? bitmaps_[2] : hover_ ? bitmaps_[1] : bitmaps_[0];
}

void CSkinButtonEx::paintEvent(QPaintEvent *) {
    if (bitmaps_[0].isNull())
        return;
    const QPixmap &bitmap = CurrentBitmap();
    if (bitmap.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), bitmap);
}

void CSkinButtonEx::SetHover(bool on) {
    if (hover_ == on)
        return;
    hover_ = on;
    update();
}

void CSkinButtonEx::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && hitButton(event->position().toPoint())) {
        pressed_ = true;
        update();
    }
    QAbstractButton::mousePressEvent(event);
}

void CSkinButtonEx::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = false;
        hover_ = rect().contains(event->position().toPoint());
        update();
    }
    // Clicks (and so toggles) only when released over the button.
    QAbstractButton::mouseReleaseEvent(event);
}

void CSkinButtonEx::mouseDoubleClickEvent(QMouseEvent *event) {
    // The second click of a double-click must toggle again like the first;
    // the platform may or may not have sent its press already.
    if (pressed_)
        event->accept();
    else
        mousePressEvent(event);
}

void CSkinButtonEx::mouseMoveEvent(QMouseEvent *event) {
    if (!pressed_)
        SetHover(rect().contains(event->position().toPoint()));
    QAbstractButton::mouseMoveEvent(event);
}

void CSkinButtonEx::leaveEvent(QEvent *event) {
    SetHover(false);
    QAbstractButton::leaveEvent(event);
}

void CSkinButtonEx::focusOutEvent(QFocusEvent *event) {
    // The base class drops the pushed state; ours must follow so no stale
    // pressed bitmap remains.
    if (pressed_) {
        pressed_ = false;
        update();
    }
    QAbstractButton::focusOutEvent(event);
}

void CSkinButtonEx::nextCheckState() {
    if (kind_ == Radio)
        setChecked(true);
    else
        QAbstractButton::nextCheckState();
}

} // namespace dashview
