// Paints the layouts the way the main window does: bitmaps copied unscaled
// to fixed places, sliders split at the thumb centre.
#include "layout_mock.h"

#include "skin.h"

#include <QPainter>
#include <QPixmap>

namespace dashview::skinsheet {
namespace {

// Composes two mock pictures from skin bitmaps, fetched by id at ratio 1. Painting runs from back
// to front, because later bitmaps cover earlier ones: background or tiled bands first, then the
// video grid, then the controls. The full-screen picture works out its positions from the client
// size, and keeps the normal layout's x offsets for its lower button groups by moving each group
// as a block through the shift of DrawAll.
struct Placed {
    int id, x, y;
};

void Draw(QPainter &p, int id, int x, int y) {
    p.drawPixmap(x, y, res::SkinBitmap(id, 1.0));
}

// Position 0..100 of a slider whose thumb sits at top margin 5.
void DrawSlider(QPainter &p, QPoint at, int width, int channel, int active, int thumb, int position) {
    const QPixmap normal = res::SkinBitmap(channel, 1.0), lit = res::SkinBitmap(active, 1.0);
    const QPixmap knob = res::SkinBitmap(thumb, 1.0);
    // The centre travels from half a knob to half a knob short of the end, so the knob stays
    // within the width. With a knob 20 wide, width 624 and position 30 give 10 + 30 * 604 / 100 =
    // 191.
    const int centre = knob.width() / 2 + position * (width - knob.width()) / 100;
    p.drawPixmap(at, lit, QRect(0, 0, centre, lit.height()));
    // The source starts at centre too, not at 0, so the channel artwork stays in register with the
    // lit part to its left.
    p.drawPixmap(at + QPoint(centre, 0), normal, QRect(centre, 0, width - centre, normal.height()));
    p.drawPixmap(at.x() + centre - knob.width() / 2, at.y() + 5, knob);
}

void DrawTime(QPainter &p, QPoint at, int firstDigit, int minutes, int seconds) {
    Draw(p, 251, at.x(), at.y());
    // Ids firstDigit + 0 to + 9 are the digits and + 10 goes between the pairs: 1:23 from 252
    // draws 252, 253, 254, 255 and then 262. Both values must be 0 to 99, since 100 minutes would
    // give a first digit of 10 and pick the wrong bitmap.
    const int digits[] = {minutes / 10, minutes % 10, seconds / 10, seconds % 10};
    const int xs[] = {0, 9, 22, 31};
    for (int i = 0; i < 4; ++i)
        Draw(p, firstDigit + digits[i], at.x() + xs[i], at.y());
    Draw(p, firstDigit + 10, at.x() + 18, at.y());
}

// The video grid: the fixed picture top left, three empty panes with borders.
void DrawVideoGrid(QPainter &p, QRect area) {
    const int w = area.width() / 2, h = area.height() / 2;
    p.fillRect(area, Qt::black);
    p.drawPixmap(area.topLeft(), res::SkinBitmapScaled(277, QSize(w, h), 1.0));
    p.setPen(QColor(0x30, 0x30, 0x30));
    // drawRect with a thin pen reaches one pixel past the rectangle's width and height, so each
    // pane is shrunk by one to keep its border inside.
    for (const QPoint corner : {QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
        p.drawRect(QRect(area.topLeft() + corner, QSize(w, h)).adjusted(0, 0, -1, -1));
}

void DrawAll(QPainter &p, std::initializer_list<Placed> items, QPoint shift = {}) {
    for (const Placed &item : items)
        Draw(p, item.id, item.x + shift.x(), item.y + shift.y());
}

} // namespace

QImage MockNormalLayout() {
    QImage image(1024, 675, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    // Has to be drawn first: a new QImage starts with undefined pixels, and everything else lies
    // on top of this bitmap.
    Draw(p, 130, 0, 0);
    DrawVideoGrid(p, QRect(6, 43, 644, 355));
    DrawAll(p, {{199, 874, 8}, {446, 895, 10}, {135, 925, 10}, {133, 955, 10}, {131, 985, 10}});
    DrawAll(p, {{183, 37, 596}, {181, 119, 596}, {179, 201, 596}, {171, 283, 596}, {173, 365, 596}, {195, 563, 596}});
    DrawAll(p, {{189, 656, 286},
                {449, 702, 286},
                {452, 748, 286},
                {187, 656, 332},
                {191, 702, 332},
                {197, 748, 332},
                {175, 794, 332}});
    DrawAll(p, {{236, 657, 379}, {238, 752, 379}, {243, 841, 379}, {247, 930, 379}});
    DrawSlider(p, {16, 424}, 624, 228, 227, 229, 30);
    DrawSlider(p, {884, 293}, 124, 224, 223, 225, 50);
    DrawSlider(p, {884, 339}, 124, 224, 223, 226, 70);
    DrawTime(p, {16, 453}, 252, 1, 23);
    DrawTime(p, {601, 453}, 263, 3, 0);
    return image;
}

QImage MockFullScreenLayout(QSize client) {
    const int W = client.width(), H = client.height();
    QImage image(client, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);

    // Top band: left piece, tiles, right piece at the last tile step.
    Draw(p, 220, 0, 0);
    int x = 760;
    // Leaves x at the first step where 158 more pixels no longer fit, which is where the right
    // piece goes. For W = 1044 the last tile is at 885 and x ends at 890.
    for (; x + 158 <= W; x += 5)
        Draw(p, 222, x, 0);
    Draw(p, 221, x, 0);

    // Bottom band around the slider bed, then the centre piece.
    const int bandTop = H - 98;
    // The bed is rounded down to whole 5-pixel tiles. W = 1366 gives 322, painted as 320, and a =
    // 11. The tiles then stop at x = 15, the bed runs from there to its right cap at 330, the
    // centre piece starts at 335 and tiling resumes at 1359.
    const int paintedSlider = (W >= 1499 ? 475 : W - 1044) / 5 * 5;
    const int a = (W - paintedSlider - 1024) / 2;
    for (x = 0; x < a; x += 5)
        Draw(p, 219, x, bandTop);
    Draw(p, 275, x, bandTop);
    for (x += 5; x < a + paintedSlider - 5; x += 5)
        Draw(p, 274, x, bandTop);
    Draw(p, 276, x, bandTop);
    Draw(p, 218, x + 5, bandTop);
    for (x += 5 + 1024; x < W; x += 5)
        Draw(p, 219, x, bandTop);

    DrawVideoGrid(p, QRect(6, 43, W - 12, H - 144));
    DrawAll(p, {{199, W - 149, 8}, {446, W - 120, 10}, {135, W - 90, 10}, {137, W - 60, 10}, {131, W - 30, 10}});
    // The slider is 20 shorter than the bed and centred by the same formula, so it starts 10
    // further in than a: for W = 1366, s is 300 and sliderX is 21.
    const int s = ((W >= 1499 ? 475 : W - 1044) - 20) / 5 * 5;
    const int sliderX = (W - s - 1024) / 2;
    DrawSlider(p, {sliderX, H - 74}, s, 228, 227, 229, 30);
    DrawTime(p, {sliderX, H - 29}, 252, 1, 23);
    DrawTime(p, {sliderX + s - 39, H - 29}, 263, 3, 0);
    const int b = sliderX + s + 12, c = b - 7;
    DrawAll(p, {{183, 37, 0}, {181, 119, 0}, {179, 201, 0}, {171, 283, 0}, {173, 365, 0}, {195, 563, 0}}, {b, H - 78});
    DrawAll(p, {{189, 656, 0}, {449, 702, 0}, {452, 748, 0}}, {c, H - 92});
    DrawAll(p, {{187, 656, 0}, {191, 702, 0}, {197, 748, 0}, {175, 794, 0}}, {c, H - 46});
    DrawSlider(p, {c + 884, H - 85}, 124, 224, 223, 225, 50);
    DrawSlider(p, {c + 884, H - 39}, 124, 224, 223, 225, 70);
    return image;
}

} // namespace dashview::skinsheet
