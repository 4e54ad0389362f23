// Arithmetic of the video area: where the frames go, how far a pane grows
// when zoomed, where it moves so the picture stays centred, how far a drag
// may pan it, and how often the wheel may zoom. No widgets here.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtGlobal>

#include <array>

namespace dashview {

// Grid: frame 0 top-right, frame 1 bottom-left, frame 2 bottom-right, the
// fixed picture top-left, each W/2 x H/2. Enlarged: the frame `index` covers
// the whole area, the others and the picture are empty.
struct PaneRects {
    std::array<QRect, 3> frames;
    QRect fixedPicture;
};

// `enlarged` non-zero with `index` outside 0..2 lays out the grid, so that a
// stale index never leaves the area empty.
PaneRects LayoutPanes(int width, int height, int enlarged, int index);

// The pane size at zoom level `level` for a frame client of size `frame`:
// per axis max(frame, trunc(level * frame * 5 * 0.15)).
QSize ZoomedSize(int level, QSize frame);

// Offsets (ox, oy) that keep the picture point under the frame's centre in
// place when the pane `paneNow` (in frame client coordinates) becomes
// `newSize`; each clamped to 0..new - frame. The pane then goes to (-ox, -oy).
// At previous level 1 the old pane size is taken as the frame's.
QPoint ZoomOffset(QSize frame, QSize newSize, QRect paneNow, int previousLevel);

// One drag step. `frameLimits` is the frame's outer rectangle (border
// included) and `pane` the pane, both in frame client coordinates;
// `remembered` and `now` are mouse points in pane coordinates. The pane
// follows the mouse but never uncovers the frame; the remembered point
// absorbs whatever part of the move was refused.
struct PanResult {
    QRect pane;
    QPoint remembered;
};
PanResult PanStep(QRect frameLimits, QRect pane, QPoint remembered, QPoint now);

// A notch less than 500 ms after the last accepted one is dropped. An
// accepted notch counts even when the zoom is already at its limit.
struct WheelDebounce {
    static constexpr qint64 kIntervalMs = 500;
    qint64 lastAccepted = 0;
    bool Accept(qint64 nowMs);
};

} // namespace dashview
