// Reads what a recgen frame shows (channel, frame number, frame time) from
// its picture as it came out of a window, a decoder or an image file.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "rgb_image.h"

namespace displaytest {

struct FrameInfo {
    int channel = 0;
    int64_t frame = 0;
    std::string time_text; // "mm:ss.mmm", as painted after "T "
    int64_t time_ms = 0;
    bool operator==(const FrameInfo &) const = default;
};

std::ostream &operator<<(std::ostream &os, const FrameInfo &info);

// Luma above which a font cell counts as ink: midway between the ink and
// the background recgen paints.
constexpr double kInkThreshold = 137;

// The overlay's three lines as read from `picture`, the rectangle of `img`
// into which a source_width x source_height frame was drawn (scaled to fit
// it). Each character is the closest glyph that differs in at most a few
// font cells and unambiguously; '?' otherwise.
std::vector<std::string> read_text(const RgbImage &img, PixelRect picture, int source_width, int source_height);

// read_text() parsed; nullopt when the picture does not show a frame.
std::optional<FrameInfo> read_frame(const RgbImage &img, PixelRect picture, int source_width, int source_height);

// Mean luma of the part of `rect` inside the image; 0 when none is.
double mean_luma(const RgbImage &img, PixelRect rect);

// Smallest rectangle holding every pixel with luma above `threshold`;
// empty when there is none. Finds where a letter-boxed picture was drawn.
PixelRect content_bounds(const RgbImage &img, int threshold);

} // namespace displaytest
