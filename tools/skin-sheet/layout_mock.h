// Mock-ups of the main window's two layouts drawn from the skin alone, so
// the artwork can be judged in place before the window exists.
#pragma once

#include <QImage>
#include <QSize>

namespace dashview::skinsheet {

// The normal layout (1024 x 675): background 130 with every control's
// bitmap at its place; Speed1x and the All filter checked.
QImage MockNormalLayout();

// The full-screen layout for a client area of `client` pixels: the bands
// tiled the way the main window paints them, the controls placed on them.
QImage MockFullScreenLayout(QSize client);

} // namespace dashview::skinsheet
