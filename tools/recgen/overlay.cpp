/*
 * Paints test pictures straight into the planes of a YUV 4:2:0 frame: a background tinted by
 * channel, three lines of bitmap text and a bar along the bottom. The layout is computed once from
 * the frame size; each inked glyph cell is then mapped to a pixel box and filled. The text can
 * also be painted alone, over a picture that is already there, with a layout chosen by the caller.
 */
#include "overlay.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "font.hpp"

namespace recgen {
namespace {

constexpr int kLines = 3;
// The time line sets this: "T 00:00.000" has 11 characters.
constexpr int kLongestLine = 11;
constexpr int kCharPitch = kGlyphColumns + 1;
constexpr int kLinePitch = kGlyphRows + 2;

struct Tint {
    uint8_t u, v;
};

// Channels differ in colour as well, so panes are easy to tell apart.
Tint channel_tint(int channel) {
    switch (channel) {
    case 1:
        return {150, 110};
    case 2:
        return {110, 150};
    default:
        return {160, 160};
    }
}

// The box is clipped to the frame, so callers may pass one that sticks out. Chroma has half the
// resolution and is rounded outwards: luma columns 3 to 5 touch chroma columns 1 and 2.
void fill(AVFrame *f, const PixelBox &box, uint8_t y, uint8_t u, uint8_t v) {
    int x0 = std::clamp(box.x, 0, f->width), x1 = std::clamp(box.x + box.width, 0, f->width);
    int y0 = std::clamp(box.y, 0, f->height), y1 = std::clamp(box.y + box.height, 0, f->height);
    if (x0 >= x1 || y0 >= y1)
        return;
    for (int row = y0; row < y1; ++row)
        std::memset(f->data[0] + row * f->linesize[0] + x0, y, size_t(x1 - x0));
    for (int row = y0 / 2; row < (y1 + 1) / 2; ++row) {
        std::memset(f->data[1] + row * f->linesize[1] + x0 / 2, u, size_t((x1 + 1) / 2 - x0 / 2));
        std::memset(f->data[2] + row * f->linesize[2] + x0 / 2, v, size_t((x1 + 1) / 2 - x0 / 2));
    }
}

} // namespace

std::vector<std::string> overlay_lines(int channel, int64_t frame, AVRational fps) {
    // Frame 45 at 30 fps gives 1500 ms, shown as "T 00:01.500"; frame 1 rounds down to 33 ms. The
    // frame number wraps after 999999 and the minutes after 99, which keeps the line widths fixed.
    int64_t ms = av_rescale_rnd(frame, int64_t(fps.den) * 1000, fps.num, AV_ROUND_DOWN);
    char number[32], time[32];
    std::snprintf(number, sizeof number, "F %06lld", static_cast<long long>(frame % 1000000));
    std::snprintf(time, sizeof time, "T %02lld:%02lld.%03lld", static_cast<long long>(ms / 60000 % 100),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return {"CH" + std::to_string(channel), number, time};
}

TextLayout overlay_layout(int width, int height) {
    // Even scale and origin keep every cell on whole 2x2 chroma blocks.
    int scale = std::min(width / (kLongestLine * kCharPitch + 2), height / (kLines * kLinePitch + 4));
    // 320x180 allows 4 across and 5 down, so the scale is 4, with the origin at (28, 36). Odd
    // scales above 1 drop to the next even one; a tiny frame still gets 1, and fill() clips what
    // does not fit.
    scale = std::max(1, scale > 1 ? scale & ~1 : scale);
    TextLayout layout;
    layout.scale = scale;
    layout.left = std::max(0, (width - kLongestLine * kCharPitch * scale) / 2) & ~1;
    layout.top = std::max(0, (height - kLines * kLinePitch * scale) / 2) & ~1;
    return layout;
}

PixelBox cell_box(const TextLayout &layout, int line, int index, int column, int row) {
    return {layout.left + (index * kCharPitch + column) * layout.scale,
            layout.top + (line * kLinePitch + row) * layout.scale, layout.scale, layout.scale};
}

void paint_overlay_text(AVFrame *f, int channel, int64_t index, AVRational fps, const TextLayout &layout) {
    std::vector<std::string> lines = overlay_lines(channel, index, fps);
    for (int line = 0; line < int(lines.size()); ++line)
        for (int i = 0; i < int(lines[size_t(line)].size()); ++i)
            for (int row = 0; row < kGlyphRows; ++row)
                for (int column = 0; column < kGlyphColumns; ++column)
                    if (glyph_ink(lines[size_t(line)][size_t(i)], column, row))
                        fill(f, cell_box(layout, line, i, column, row), kInkLuma, 128, 128);
}

void paint_frame(AVFrame *f, int channel, int64_t index, AVRational fps) {
    Tint tint = channel_tint(channel);
    // Covers the whole frame, so it must come before the text and the bar.
    fill(f, {0, 0, f->width, f->height}, kBackgroundLuma, tint.u, tint.v);
    TextLayout layout = overlay_layout(f->width, f->height);
    paint_overlay_text(f, channel, index, fps, layout);
    // A bar that grows through each second shows motion at a glance.
    int per_second = std::max(1, fps.num / std::max(1, fps.den));
    // At 30 fps and 320 pixels, frame 14 gives 320 * 15 / 30 = 160. The +1 makes the bar reach
    // full width on the last frame of each run and never be empty on the first.
    int bar = int(int64_t(f->width) * (index % per_second + 1) / per_second);
    int height = std::max(2, layout.scale * 2);
    fill(f, {0, f->height - height, bar, height}, 180, 128, 128);
}

} // namespace recgen
