// Where the main window puts its controls in its two layouts, and the tiles
// of the full-screen bands: pure arithmetic on the client size.
#pragma once

#include <QRect>
#include <QSize>

#include <map>
#include <optional>
#include <vector>

namespace dashview {

constexpr QSize kNormalWindowSize{1024, 675};
// A press this far from the top moves the window (normal layout only).
constexpr int kDragBandHeight = 40;

struct Placement {
    QRect rect;
    std::optional<bool> visible; // unset: the layout leaves it as it is
};

// Control ID (control_ids.h) to its place. `mapLoaded` tells whether the map
// view has a page to show (else it gets size 0).
using Layout = std::map<int, Placement>;
Layout NormalLayout(bool mapLoaded);
Layout FullScreenLayout(QSize client);

// Width of the position slider in the full-screen layout: 475 from a client
// width of 1499 on, else the width less 1044; then 20 less, rounded down to
// a multiple of 5. Never below 0, so a narrow screen gets no negative size.
int FullScreenSliderWidth(int clientWidth);

struct BandTile {
    int bitmap; // skin bitmap ID
    int x;
    int y;
};
// The bitmaps of the full-screen top and bottom bands, in drawing order.
std::vector<BandTile> FullScreenBands(QSize client);

} // namespace dashview
