/*
 * Divides the mosaic into three picture cells and a text band; FitPicture then centres a picture
 * in such a cell. Sizes are rounded down to even numbers, and the later cell along an axis takes
 * what rounding leaves over.
 */
#include "mosaic_layout.h"

#include <algorithm>
#include <stdexcept>

namespace dashview::evidence {
namespace {

int Even(int v) {
    return v & ~1;
}

} // namespace

MosaicGeometry PlanMosaic(MosaicLayout layout, int height) {
    if (height < 180)
        throw std::invalid_argument("a mosaic needs a height of at least 180 pixels");
    // At height 1080 the width is 1920 and the band 90, leaving 990 above; half is 495, made 494,
    // so the lower cell is 496 high.
    MosaicGeometry g;
    g.height = Even(height);
    g.width = Even(g.height * 16 / 9);
    const int band = std::max(16, Even(g.height / 12));
    const int above = g.height - band;
    g.band = {0, above, g.width, band};
    if (layout == MosaicLayout::Grid) {
        const int w = Even(g.width / 2), h = Even(above / 2);
        g.cells = {MosaicRect{0, 0, w, h}, MosaicRect{w, 0, g.width - w, h}, MosaicRect{0, h, w, above - h}};
    } else {
        const int w = Even(g.width * 3 / 4), h = Even(above / 2);
        g.cells = {MosaicRect{0, 0, w, above}, MosaicRect{w, 0, g.width - w, h},
                   MosaicRect{w, h, g.width - w, above - h}};
    }
    return g;
}

MosaicRect FitPicture(const MosaicRect &cell, int sourceWidth, int sourceHeight) {
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return cell;
    // Tries the full width, then the full height if that is too tall: 1920x1080 in a 960x494 cell
    // would need 540, so it becomes 878x494, set 40 from the left.
    int w = cell.width, h = int(int64_t(cell.width) * sourceHeight / sourceWidth);
    if (h > cell.height) {
        h = cell.height;
        w = int(int64_t(cell.height) * sourceWidth / sourceHeight);
    }
    w = std::max(2, Even(w));
    h = std::max(2, Even(h));
    return {cell.x + Even((cell.width - w) / 2), cell.y + Even((cell.height - h) / 2), w, h};
}

std::optional<MosaicLayout> ParseMosaicLayout(const std::string &name) {
    if (name == "grid")
        return MosaicLayout::Grid;
    if (name == "front")
        return MosaicLayout::Front;
    return std::nullopt;
}

const char *MosaicLayoutName(MosaicLayout layout) {
    return layout == MosaicLayout::Grid ? "grid" : "front";
}

} // namespace dashview::evidence
