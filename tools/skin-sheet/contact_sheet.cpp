// Lays out the skin bitmaps in rows, big ones first on rows of their own.
#include "contact_sheet.h"

#include "skin.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <vector>

namespace dashview::skinsheet {
namespace {

// Draws the skin bitmaps into one image, each on a checkerboard with its id and size beneath.
// RenderContactSheet first has Layout flow the cells into rows, because the image's height is
// known only once the last row is placed, and then paints cell by cell. Positions are in
// device-independent pixels; only the image's pixel size and the pixmaps asked for depend on the
// ratio.
constexpr int kSheetWidth = 1240;
constexpr int kPad = 10;
constexpr int kLabel = 16;

struct Cell {
    int id;
    QRect rect; // in device-independent pixels, label included
};

std::vector<Cell> Layout(int *height) {
    std::vector<Cell> cells;
    int x = kPad, y = kPad, rowHeight = 0;
    for (int id : res::AllSkinBitmapIds()) {
        const QSize size = res::SkinBitmapSize(id);
        const int w = std::max(size.width(), 64), h = size.height() + kLabel;
        // Wraps when the cell plus its right pad would pass the sheet's edge: a 64-wide cell still
        // fits at x 1118 (1192) but not at x 1192 (1266 > 1240). Without the x > kPad test, a
        // bitmap too wide for any row would leave an empty row above itself.
        if (x + w + kPad > kSheetWidth && x > kPad) {
            x = kPad;
            y += rowHeight + kPad;
            rowHeight = 0;
        }
        cells.push_back({id, QRect(x, y, w, h)});
        x += w + kPad;
        rowHeight = std::max(rowHeight, h);
    }
    *height = y + rowHeight + kPad;
    return cells;
}

void PaintChecker(QPainter &p, QRect area) {
    p.fillRect(area, QColor(0x3a, 0x3d, 0x42));
    for (int y = area.top(); y < area.bottom(); y += 8)
        for (int x = area.left() + ((y - area.top()) / 8 % 2) * 8; x < area.right(); x += 16)
            p.fillRect(QRect(x, y, 8, 8).intersected(area), QColor(0x4a, 0x4e, 0x54));
}

} // namespace

QImage RenderContactSheet(qreal ratio) {
    int height = 0;
    const std::vector<Cell> cells = Layout(&height);
    QImage sheet(QSize(kSheetWidth, height) * ratio, QImage::Format_ARGB32_Premultiplied);
    // Has to come before the painter is made, so that drawing uses layout units: at ratio 2 the
    // image is 2480 pixels wide but is still addressed as 1240.
    sheet.setDevicePixelRatio(ratio);
    sheet.fill(QColor(0x24, 0x26, 0x2a));
    QPainter p(&sheet);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    p.setFont(font);
    for (const Cell &cell : cells) {
        const QPixmap pixmap = res::SkinBitmap(cell.id, ratio);
        const QRect image(cell.rect.topLeft(), res::SkinBitmapSize(cell.id));
        PaintChecker(p, image);
        p.drawPixmap(image.topLeft(), pixmap);
        p.setPen(QColor(0xd0, 0xd6, 0xdc));
        // bottom() is the image's last row, so + 2 leaves one row clear, and the 14 rows of text
        // end inside the kLabel strip.
        p.drawText(QRect(cell.rect.left(), image.bottom() + 2, cell.rect.width() + kPad, kLabel - 2),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1  %2x%3").arg(cell.id).arg(image.width()).arg(image.height()));
    }
    return sheet;
}

} // namespace dashview::skinsheet
