// What a Qt widget test may ask of its test main (qt_test_main.cpp).
#pragma once

namespace qttest {

// True when the QApplication runs on the private X server (xcb), false on
// Qt's offscreen platform (no Xvfb).
bool on_real_display();

} // namespace qttest
