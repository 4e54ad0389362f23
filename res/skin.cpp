// Renders the skin's SVG artwork into pixmaps and keeps them.
#include "skin.h"

#include "skin_table.h"
#include "string_table.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cmath>
#include <map>
#include <tuple>
#include <utility>

// The artwork lives in a static library: referencing its initialiser here
// makes every program that draws a bitmap link the resources in too.
static void InitSkinResources() {
    Q_INIT_RESOURCE(skin);
}

namespace dashview::res {
namespace {

void EnsureResources() {
    static const bool done = (InitSkinResources(), true);
    (void)done;
}

qreal ApplicationPixelRatio() {
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

// `size` in device-independent pixels; the image has size x ratio pixels.
QImage Render(int id, QSize size, qreal ratio) {
    EnsureResources();
    QSvgRenderer renderer(SkinSourcePath(id, Language()));
    if (!renderer.isValid())
        return {};
    const QSize pixels(int(std::ceil(size.width() * ratio - 0.01)), int(std::ceil(size.height() * ratio - 0.01)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    return image;
}

} // namespace

QSize SkinBitmapSize(int id) {
    const SkinEntry *entry = FindSkinEntry(id);
    return entry ? QSize(entry->width, entry->height) : QSize();
}

std::vector<int> AllSkinBitmapIds() {
    std::vector<int> ids;
    for (const SkinEntry &entry : SkinEntries())
        ids.push_back(entry.id);
    return ids;
}

QPixmap SkinBitmap(int id) {
    return SkinBitmap(id, ApplicationPixelRatio());
}

QPixmap SkinBitmap(int id, qreal devicePixelRatio) {
    const QSize nominal = SkinBitmapSize(id);
    if (!nominal.isValid())
        return {};
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Pixmaps belong to the UI thread, and so does this cache.
    static std::map<std::tuple<int, qreal, int>, QPixmap> cache;
    const auto key = std::make_tuple(id, ratio, Language());
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    QPixmap pixmap = QPixmap::fromImage(Render(id, nominal, ratio));
    if (pixmap.isNull())
        return pixmap;
    pixmap.setDevicePixelRatio(ratio);
    cache.emplace(key, pixmap);
    return pixmap;
}

QPixmap SkinBitmapScaled(int id, QSize size, qreal devicePixelRatio) {
    if (!SkinBitmapSize(id).isValid() || size.isEmpty())
        return {};
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    QPixmap pixmap = QPixmap::fromImage(Render(id, size, ratio));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QIcon AppIcon() {
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage image = Render(128, QSize(side, side), 1.0);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace dashview::res
