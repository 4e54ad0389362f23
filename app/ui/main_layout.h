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
// view has a page to show (else it gets size 0). IDW_SPEED_READOUT is the
// place of the speed digits the window paints.
using Layout = std::map<int, Placement>;
Layout NormalLayout(bool mapLoaded);
// The maximised window: the video area with the position slider, the times
// and the car-data view below it on the left; the map, the filters, the list
// and the speed digits in a column on the right; the buttons in the bottom
// band.
Layout FullScreenLayout(QSize client, bool mapLoaded);

struct BandTile {
    int bitmap; // skin bitmap ID
    int x;
    int y;
};
// The bitmaps of the full-screen top and bottom bands, in drawing order
// (later ones cover earlier ones).
std::vector<BandTile> FullScreenBands(QSize client);

} // namespace dashview
