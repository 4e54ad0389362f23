/*
 * Converts between slider positions and pixels, both ways over the same track length.
 */
#include "slider_math.h"

namespace dashview {

int TrackLength(const SliderGeometry &g) {
    return g.width - g.leftMargin - g.rightMargin - g.thumbWidth;
}

int ThumbCentre(const SliderGeometry &g, int position) {
    const int start = g.leftMargin + g.thumbWidth / 2;
    const int span = g.max - g.min;
    if (span == 0)
        return start;
    // Width 120, thumb 20, no margins, range 0 to 100: position 50 gives 10 + 0.5 * 100 = 60.
    const double fraction = static_cast<double>(position - g.min) / span;
    return start + static_cast<int>(fraction * TrackLength(g));
}

int PositionAt(const SliderGeometry &g, int x) {
    const int track = TrackLength(g);
    if (track == 0)
        return g.min;
    // Takes off the start offset ThumbCentre adds: in that example x 60 gives 0.5, so position 50.
    const double fraction = static_cast<double>(x - g.thumbWidth / 2 - g.leftMargin) / track;
    return static_cast<int>(g.min + fraction * (g.max - g.min));
}

} // namespace dashview
