#include "wnd_screen_frame.h"

#include "wnd_screen.h"

#include <QPainter>

namespace dashview {

const QColor CWndScreenFrame::kBorderColour(0x40, 0x40, 0x40);

CWndScreenFrame::CWndScreenFrame(int index, QWidget *parent)
    : QWidget(parent), index_(index), client_(new QWidget(this)) {
    setObjectName(QStringLiteral("WndScreenFrame_%1").arg(index));
    // X clips a window only to its parent window: every level between the
    // pane and the area needs a window of its own, or a zoomed pane would draw
    // over the border and beyond the area.
    setAttribute(Qt::WA_NativeWindow);
    client_->setObjectName(QStringLiteral("WndScreenClient_%1").arg(index));
    client_->setAttribute(Qt::WA_NativeWindow);
    client_->setAttribute(Qt::WA_NoSystemBackground);
    pane_ = new CWndScreen(index, this, client_);
}

QSize CWndScreenFrame::ClientSize() const {
    return client_->size();
}

QRect CWndScreenFrame::OuterRectInClient() const {
    return QRect(-client_->pos(), size());
}

void CWndScreenFrame::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setPen(kBorderColour);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CWndScreenFrame::resizeEvent(QResizeEvent *) {
    // Also drops any zoom geometry: the picture fits the frame again.
    const QRect inside = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
    client_->setGeometry(inside.isValid() ? inside : QRect());
    pane_->setGeometry(QRect(QPoint(0, 0), client_->size()));
}

} // namespace dashview
