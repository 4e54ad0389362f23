/*
 * Lets QComboBox paint itself, then draws a flat frame and a button divider on top. The frame
 * colour depends on the pointer, so entering and leaving each request a repaint. Opening the list
 * first widens its view to fit the widest entry.
 */
#include "flat_combo_box.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace dashview {

CCJFlatComboBox::CCJFlatComboBox(QWidget *parent) : QComboBox(parent) {
    setFrame(false);
    setEditable(false);
}

int CCJFlatComboBox::DroppedWidth() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    return widest + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + metrics.horizontalAdvance(QLatin1Char('0'));
}

void CCJFlatComboBox::paintEvent(QPaintEvent *event) {
    QComboBox::paintEvent(event);
    QPainter painter(this);
    const bool raised = underMouse();
    const QColor frame = palette().color(raised ? QPalette::Highlight : QPalette::Mid);
    painter.setPen(frame);
    // An outline drawn with a one-pixel pen extends one pixel past the rectangle's width and
    // height, hence the shrink.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const int button = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    painter.drawLine(width() - button - 1, 1, width() - button - 1, height() - 2);
}

void CCJFlatComboBox::showPopup() {
    // Set before the base call opens the list; the box's own width is the lower limit.
    view()->setMinimumWidth(std::max(width(), DroppedWidth()));
    QComboBox::showPopup();
}

void CCJFlatComboBox::enterEvent(QEnterEvent *event) {
    QComboBox::enterEvent(event);
    update();
}

void CCJFlatComboBox::leaveEvent(QEvent *event) {
    QComboBox::leaveEvent(event);
    update();
}

} // namespace dashview
