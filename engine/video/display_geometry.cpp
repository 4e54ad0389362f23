/*
 * Fits a picture into a pane by trying the full height first and falling back to the full width,
 * and maps a brightness level to a blend mode and grey.
 */
#include "display_geometry.h"

#include <algorithm>
#include <cmath>

namespace dashview {

DisplayRect picture_rect(int pane_left, int pane_top, int pane_width, int pane_height, int pic_width, int pic_height,
                         int sar_num, int sar_den) {
    float aspect =
        (sar_num == 0 || sar_den == 0 || float(sar_num) / float(sar_den) <= 0) ? 1.0f : float(sar_num) / float(sar_den);
    aspect *= float(pic_width) / float(std::max(pic_height, 1));
    // lrint would round half to even; the placement rounds half away from zero.
    int h = pane_height;
    // Clearing the lowest bit makes the size even. For 1920x1080 square pixels in an 800x600 pane,
    // w is 1066, too wide, so w becomes 800, h 450 and the top margin 75.
    int w = int(std::lround(h * aspect)) & ~1;
    if (w > pane_width) {
        w = pane_width;
        h = int(std::lround(w / aspect)) & ~1;
    }
    DisplayRect r;
    r.x = pane_left + (pane_width - w) / 2;
    r.y = pane_top + (pane_height - h) / 2;
    r.w = std::max(w, 1);
    r.h = std::max(h, 1);
    return r;
}

// Level 0 modulates with 50 and 49 with 246; 51 adds 4 and 100 adds 200.
BrightnessOverlay brightness_overlay(int b) {
    if (b < 50)
        return {BrightnessBlend::kModulate, 4 * b + 50};
    if (b > 50)
        return {BrightnessBlend::kAdd, 4 * b - 200};
    return {};
}

} // namespace dashview
