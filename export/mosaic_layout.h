// Where each camera's picture and the car-data text go in the one picture of
// every camera. Every mosaic is 16:9 at the height asked (1080 unless a
// caller chooses otherwise): a size every player shows full screen, in which
// a 1080p front camera keeps its own pixels in the front layout. The text
// band runs under the pictures, never over them.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace dashview::evidence {

enum class MosaicLayout {
    Grid,  // 2x2: channels 1 and 2 above, 3 below left, the fourth cell dark
    Front, // channel 1 large on the left, 2 and 3 stacked on the right
};

inline constexpr int kMosaicHeight = 1080;

struct MosaicRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const MosaicRect &) const = default;
};

struct MosaicGeometry {
    int width = 0, height = 0;
    std::array<MosaicRect, 3> cells; // by channel
    MosaicRect band;                 // the text
};

// Throws std::invalid_argument for a height under 180.
MosaicGeometry PlanMosaic(MosaicLayout layout, int height = kMosaicHeight);

// The largest rectangle of the source's shape inside `cell`, centred, on
// even pixels (whole chroma blocks); the cell itself for an unknown shape.
MosaicRect FitPicture(const MosaicRect &cell, int sourceWidth, int sourceHeight);

// "grid" or "front"; none for anything else.
std::optional<MosaicLayout> ParseMosaicLayout(const std::string &name);
const char *MosaicLayoutName(MosaicLayout layout);

} // namespace dashview::evidence
