/*
 * Copies part of a pixmap unscaled, converting device-independent pixels to the pixmap's own.
 */
#include "pixmap_part.h"

#include <QPainter>
#include <QRectF>

namespace dashview {

QSize LogicalSize(const QPixmap &pixmap) {
    return pixmap.deviceIndependentSize().toSize();
}

void DrawPixmapPart(QPainter &painter, const QRect &area, const QPixmap &pixmap) {
    const QRect part = area.intersected(QRect(QPoint(0, 0), LogicalSize(pixmap)));
    if (part.isEmpty())
        return;
    // The source rectangle of drawPixmap counts the pixmap's own pixels.
    const qreal ratio = pixmap.devicePixelRatio();
    // At ratio 2, a part at x 10 and 20 wide reads 40 source pixels from x 20.
    const QRectF source(part.x() * ratio, part.y() * ratio, part.width() * ratio, part.height() * ratio);
    painter.drawPixmap(QRectF(part), pixmap, source);
}

} // namespace dashview
