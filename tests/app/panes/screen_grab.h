// Reading back what the X server shows, over a connection of the test's own
// (as the engine has its own): proof that goes past Qt's idea of the windows.
#pragma once

#include <QRect>

#include <cstdint>

#include "rgb_image.h"

namespace panestest {

// The screen's pixels inside `rect` (root coordinates), windows stacked and
// clipped as the server composes them.
displaytest::RgbImage GrabScreen(QRect rect);

// Where the server has the window, in root coordinates; empty when it is no
// window of the server's.
QRect WindowOnScreen(uintptr_t window);

// The window's parent as the server sees it; 0 when it is no window.
uintptr_t ParentWindow(uintptr_t window);

} // namespace panestest
