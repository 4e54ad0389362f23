// The picture of one video frame: a dark background tinted per channel and
// three lines of large text (channel, frame number, frame time), so that a
// person or a test can tell from a screenshot which frame is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/rational.h>
}

namespace recgen {

constexpr uint8_t kInkLuma = 235;
constexpr uint8_t kBackgroundLuma = 40;

// "CH1", "F 000123", "T 00:04.100".
std::vector<std::string> overlay_lines(int channel, int64_t frame, AVRational fps);

struct TextLayout {
    int scale = 1; // pixels per font cell
    int left = 0;
    int top = 0;
};

struct PixelBox {
    int x = 0, y = 0, width = 0, height = 0;
};

TextLayout overlay_layout(int width, int height);

// The square of frame pixels that shows font cell (column, row) of the
// character `index` of text line `line`.
PixelBox cell_box(const TextLayout &layout, int line, int index, int column, int row);

// Draws the three text lines of frame `index` in ink at `layout`.
void paint_overlay_text(AVFrame *frame, int channel, int64_t index, AVRational fps, const TextLayout &layout);

// Paints frame `frame` of `channel` into a YUV420P frame of any size.
void paint_frame(AVFrame *frame, int channel, int64_t index, AVRational fps);

} // namespace recgen
