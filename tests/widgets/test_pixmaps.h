// Synthetic artwork for widget tests: solid colours and column ramps, so a
// grabbed pixel tells which bitmap, and which column of it, was drawn.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace dashview::testing {

// `size` in device-independent pixels; the pixmap holds size*ratio pixels.
inline QPixmap Solid(QSize size, QColor colour, qreal ratio = 1.0) {
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(colour);
    return pixmap;
}

// Column x (device-independent) has red = x; green and blue are given.
inline QPixmap Ramp(QSize size, int green, int blue, qreal ratio = 1.0) {
    QImage image(size * ratio, QImage::Format_RGB32);
    for (int px = 0; px < image.width(); ++px) {
        const int x = static_cast<int>(px / ratio);
        for (int py = 0; py < image.height(); ++py)
            image.setPixelColor(px, py, QColor(x % 256, green, blue));
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// The widget as drawn, one pixel per device-independent pixel.
inline QImage Picture(QWidget &widget) {
    QImage image = widget.grab().toImage();
    if (image.devicePixelRatio() != 1.0)
        image = image.scaled(widget.size());
    return image;
}

inline QColor PixelAt(QWidget &widget, int x, int y) {
    return Picture(widget).pixelColor(x, y);
}

} // namespace dashview::testing
