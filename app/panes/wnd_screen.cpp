#include "wnd_screen.h"

#include "native_window.h"
#include "pane_geometry.h"
#include "wheel_clock.h"
#include "wnd_screen_frame.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace dashview {

CWndScreen::CWndScreen(int index, CWndScreenFrame *frame, QWidget *clientArea)
    : QWidget(clientArea), index_(index), frame_(frame) {
    setObjectName(QStringLiteral("WndScreen_%1").arg(index));
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Hovering an enlarged pane focuses it, so moves without a button count too.
    setMouseTracking(true);
}

bool CWndScreen::event(QEvent *e) {
    // Qt creates the X window late and may create it again; each new one
    // needs its background.
    if (e->type() == QEvent::WinIdChange)
        SetBlackWindowBackground(this);
    return QWidget::event(e);
}

void CWndScreen::paintEvent(QPaintEvent *) {
    emit exposed(index_);
}

void CWndScreen::resizeEvent(QResizeEvent *) {
    if (!placing_)
        emit geometryChanged();
}

void CWndScreen::moveEvent(QMoveEvent *) {
    if (!placing_)
        emit geometryChanged();
}

void CWndScreen::mouseDoubleClickEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    enlarged_ = !enlarged_;
    emit enlargementToggled(index_, enlarged_);
    if (enlarged_)
        setFocus(Qt::MouseFocusReason);
}

void CWndScreen::mousePressEvent(QMouseEvent *e) {
    // Qt grabs the mouse for the pane until the release by itself.
    if (e->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    lastPoint_ = e->position().toPoint();
}

void CWndScreen::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton)
        dragging_ = false;
}

void CWndScreen::mouseMoveEvent(QMouseEvent *e) {
    // Keys then act on the picture the user is looking at.
    if (enlarged_)
        setFocus(Qt::MouseFocusReason);
    const QPoint now = e->position().toPoint();
    if (dragging_ && (e->buttons() & Qt::LeftButton) && now != lastPoint_ && zoom_ != kMinZoom)
        Pan(now);
}

void CWndScreen::wheelEvent(QWheelEvent *e) {
    const int delta = e->angleDelta().y();
    if (!enlarged_ || delta == 0) {
        if (delta != 0)
            emit zoomRefused();
        e->ignore();
        return;
    }
    if (AcceptWheelNotch())
        Zoom(delta > 0 ? 1 : -1);
}

void CWndScreen::Zoom(int step) {
    const int level = zoom_ + step;
    if (level < kMinZoom || level > kMaxZoom)
        return;
    const QSize frame = frame_->ClientSize();
    const QSize size = ZoomedSize(level, frame);
    const QPoint offset = ZoomOffset(frame, size, geometry(), zoom_);
    zoom_ = level;
    Place(QRect(-offset, size));
}

void CWndScreen::Pan(QPoint now) {
    const PanResult r = PanStep(frame_->OuterRectInClient(), geometry(), lastPoint_, now);
    lastPoint_ = r.remembered;
    Place(r.pane);
}

void CWndScreen::Place(const QRect &r) {
    if (r == geometry())
        return;
    // A move and a resize together are one change to the engine.
    placing_ = true;
    setGeometry(r);
    placing_ = false;
    emit geometryChanged();
}

} // namespace dashview
