// Where a bitmap slider's thumb sits for a position and which position lies
// under a point, along the horizontal axis. Plain arithmetic, so the mapping
// can be checked without a window.
#pragma once

namespace dashview {

struct SliderGeometry {
    int width; // control width in pixels
    int leftMargin;
    int rightMargin;
    int thumbWidth;
    int min; // range
    int max;
};

// Pixels the thumb centre can travel over.
int TrackLength(const SliderGeometry &g);

// x of the thumb centre for a position. The fractional travel is truncated
// (toward zero), so neighbouring positions may share a pixel on a short track.
int ThumbCentre(const SliderGeometry &g, int position);

// Position under x; the whole result is truncated toward zero and not clamped
// (callers clamp x or the result). An empty range or track gives min.
int PositionAt(const SliderGeometry &g, int x);

} // namespace dashview
