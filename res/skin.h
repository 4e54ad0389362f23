// The skin: every bitmap of the main window by its resource ID, drawn from
// this project's own vector artwork at the bitmap's nominal size.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

#include <vector>

namespace dashview::res {

// The bitmap `id` at its nominal size in device-independent pixels, rendered
// for the application's device pixel ratio so it stays sharp on dense
// screens. A null pixmap for an unknown id.
QPixmap SkinBitmap(int id);

// The same for an explicit device pixel ratio (a screen other than the
// primary one, tests, tools).
QPixmap SkinBitmap(int id, qreal devicePixelRatio);

// The artwork of `id` drawn afresh for `size` device-independent pixels, for
// bitmaps the window stretches (the video grid's fixed picture), so they stay
// sharp instead of being scaled up from the nominal size. Not kept; a null
// pixmap for an unknown id or an empty size.
QPixmap SkinBitmapScaled(int id, QSize size, qreal devicePixelRatio);

// The nominal size of `id`; an invalid size for an unknown id.
QSize SkinBitmapSize(int id);

// Every bitmap id the skin has.
std::vector<int> AllSkinBitmapIds();

// The program icon (resource 128).
QIcon AppIcon();

} // namespace dashview::res
