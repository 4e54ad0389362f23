#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "pixmap_part.h"
#include "test_pixmaps.h"

namespace dashview {
namespace {

using testing::Ramp;

// Paints `pixmap`'s part under `area` into a white target of `size` at `ratio`.
QImage DrawPart(QSize size, qreal ratio, QRect area, const QPixmap &pixmap) {
    QImage target(size * ratio, QImage::Format_RGB32);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::white);
    QPainter painter(&target);
    DrawPixmapPart(painter, area, pixmap);
    return target;
}

TEST(PixmapPart, CopiesFromTheSameSpotUnscaledAndLeavesTheRestAlone) {
    const QPixmap ramp = Ramp({50, 10}, 7, 9);
    const QImage out = DrawPart({80, 10}, 1.0, QRect(20, 0, 60, 10), ramp);
    EXPECT_EQ(out.pixelColor(19, 5), QColor(Qt::white));
    EXPECT_EQ(out.pixelColor(20, 5), QColor(20, 7, 9));
    EXPECT_EQ(out.pixelColor(49, 5), QColor(49, 7, 9));
    EXPECT_EQ(out.pixelColor(50, 5), QColor(Qt::white)) << "beyond the pixmap";
}

TEST(PixmapPart, LogicalSizeIsDeviceIndependent) {
    EXPECT_EQ(LogicalSize(Ramp({50, 10}, 0, 0, 2.0)), QSize(50, 10));
}

// Artwork at twice the resolution keeps every one of its pixels on a
// high-DPI target, and lands at the same logical place.
TEST(PixmapPart, HighResolutionArtworkStaysSharp) {
    QImage stripes(QSize(40, 4), QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x)
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixelColor(x, y, x % 2 ? Qt::black : Qt::yellow);
    QPixmap pixmap = QPixmap::fromImage(stripes);
    pixmap.setDevicePixelRatio(2.0);

    const QImage out = DrawPart({20, 2}, 2.0, QRect(5, 0, 10, 2), pixmap);
    for (int px = 0; px < out.width(); ++px) {
        const bool inside = px >= 10 && px < 30;
        const QColor expected = !inside ? QColor(Qt::white) : px % 2 ? QColor(Qt::black) : QColor(Qt::yellow);
        EXPECT_EQ(out.pixelColor(px, 1), expected) << "device pixel " << px;
    }
}

} // namespace
} // namespace dashview
