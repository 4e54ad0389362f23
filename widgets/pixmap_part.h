// Copying pixmaps unscaled, in device-independent pixels, so that artwork
// made at twice the resolution (devicePixelRatio 2) stays sharp on a
// high-DPI screen and lands at the same place on a normal one.
#pragma once

#include <QPixmap>
#include <QRect>
#include <QSize>

class QPainter;

namespace dashview {

// The pixmap's size in device-independent pixels (rounded).
QSize LogicalSize(const QPixmap &pixmap);

// Draws the part of `pixmap` that lies under `area`, taken from the same
// place in the pixmap (as a blit from the same x and y would); the parts of
// `area` beyond the pixmap stay untouched.
void DrawPixmapPart(QPainter &painter, const QRect &area, const QPixmap &pixmap);

} // namespace dashview
