// Plain RGB pictures for display tests: what a window showed, what a decoder
// produced, and the PNG/JPEG files people look at when a test fails.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace displaytest {

struct RgbPixel {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const RgbPixel &) const = default;
};

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect &) const = default;
};

// Rows top to bottom, 3 bytes (R, G, B) per pixel, no padding.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    RgbImage() = default;
    RgbImage(int w, int h, RgbPixel fill = {});
    bool empty() const { return width <= 0 || height <= 0; }
};

std::ostream &operator<<(std::ostream &os, const RgbPixel &p);
std::ostream &operator<<(std::ostream &os, const PixelRect &r);

// BT.601 luma of an RGB pixel, 0..255.
double luma(RgbPixel p);

// The pixel at (x, y); coordinates outside the image are clamped to its edge.
RgbPixel pixel(const RgbImage &img, int x, int y);

void fill_rect(RgbImage &img, PixelRect rect, RgbPixel colour);

// Copies `src` into `dst` with its top-left corner at (x, y), clipped.
void paste(RgbImage &dst, const RgbImage &src, int x, int y);

// Converts any decoded picture to RGB; width/height 0 keep its size,
// otherwise it is scaled (bilinear) to width x height.
RgbImage rgb_from_frame(const AVFrame *frame, int width = 0, int height = 0);

// Writes a PNG with FFmpeg's encoder; `why` says what failed.
bool save_png(const RgbImage &img, const std::string &path, std::string *why = nullptr);

// Decodes a JPEG or PNG file (told apart by content, not by name).
std::optional<RgbImage> load_image(const std::string &path, std::string *why = nullptr);

} // namespace displaytest
