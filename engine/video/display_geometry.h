// The arithmetic of drawing a picture into a pane: where it goes, keeping
// its aspect ratio, and how brightness is applied over it.
#pragma once

namespace dashview {

struct DisplayRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const DisplayRect &) const = default;
};

// The largest rectangle with the picture's display aspect ratio (sample
// aspect ratio sar_num/sar_den times width/height) centred in the pane;
// width and height even, at least 1.
DisplayRect picture_rect(int pane_left, int pane_top, int pane_width, int pane_height, int pic_width, int pic_height,
                         int sar_num, int sar_den);

enum class BrightnessBlend { kNone, kModulate, kAdd };

struct BrightnessOverlay {
    BrightnessBlend blend = BrightnessBlend::kNone;
    int grey = 0; // the colour's three components
};

// Below 50 the picture is darkened by modulating with grey 4b + 50; above 50
// grey 4b - 200 is added; 50 leaves it untouched.
BrightnessOverlay brightness_overlay(int brightness);

} // namespace dashview
