/*
 * Paints synthetic camera frames from a 512 by 512 noise texture that is built once in the
 * constructor. For each frame, paint() turns the index into seconds, fills luma and chroma from
 * the moving texture, adds noise and draws the text last, so that the noise leaves the text alone.
 * The noise state carries on from call to call, so a frame's exact pixels depend on how many were
 * painted before it.
 */
#include "scene.hpp"

#include <algorithm>
#include <cmath>

#include "overlay.hpp"

namespace recgen {
namespace {

// The size is a power of two so that masking wraps any coordinate, negative ones too: -1 & 511 is
// 511.
constexpr int kTextureBits = 9;
constexpr int kTextureSize = 1 << kTextureBits;
constexpr int kTextureMask = kTextureSize - 1;

// Xorshift step. A zero state would stay zero, so make_texture adds 1 to its product and seed 0
// still works.
uint32_t next_random(uint32_t &s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Value noise of several octaves: detail at every scale, like foliage,
// asphalt and façades.
std::vector<uint8_t> make_texture(uint32_t seed) {
    std::vector<float> sum(size_t(kTextureSize) * kTextureSize, 0.f);
    uint32_t s = seed * 2654435761u + 1;
    float weight = 1.f, total = 0.f;
    // Seven octaves, with cells from 64 pixels down to 1, each weighing 0.62 of the one before.
    for (int cell = 64; cell >= 1; cell /= 2, weight *= 0.62f) {
        int n = kTextureSize / cell;
        std::vector<float> grid(size_t(n) * n);
        for (float &g : grid)
            g = float(next_random(s) & 0xffff) / 65535.f;
        for (int y = 0; y < kTextureSize; ++y)
            for (int x = 0; x < kTextureSize; ++x) {
                int gx = x / cell, gy = y / cell;
                float fx = float(x % cell) / float(cell), fy = float(y % cell) / float(cell);
                // Wrapping the grid makes the texture tile without a seam: with cells of 64 the
                // right neighbour of column 7 is column 0.
                auto at = [&](int cx, int cy) { return grid[size_t((cy % n) * n + cx % n)]; };
                float top = at(gx, gy) + (at(gx + 1, gy) - at(gx, gy)) * fx;
                float bottom = at(gx, gy + 1) + (at(gx + 1, gy + 1) - at(gx, gy + 1)) * fx;
                sum[size_t(y) * kTextureSize + size_t(x)] += weight * (top + (bottom - top) * fy);
            }
        total += weight;
    }
    std::vector<uint8_t> out(sum.size());
    // Dividing by the total weight gives 0 to 1, and the contrast is then stretched around the
    // middle: 0.5 becomes 130 and 0.4 becomes 86. The clamp keeps to the video luma range.
    for (size_t i = 0; i < sum.size(); ++i)
        out[i] = uint8_t(std::clamp(int(30.f + 200.f * (sum[i] / total - 0.5f) * 2.2f + 100.f), 16, 235));
    return out;
}

} // namespace

// The channel enters both seeds, so the channels of one recording differ in texture and in noise.
CameraScene::CameraScene(int channel, uint32_t seed)
    : channel_(channel), noise_state_(seed * 7919u + uint32_t(channel) * 104729u + 1),
      texture_(make_texture(seed + uint32_t(channel))) {}

int64_t camera_bit_rate(int width, int height) {
    // Compares areas, so the shape of the picture does not matter; 1280 by 720 gets the lower
    // rate.
    return int64_t(width) * height >= 1920 * 1080 ? 13'000'000 : 6'000'000;
}

// Above the horizon the roadside drifts past sideways; below it the road
// comes towards the camera in perspective, with lane marks.
void CameraScene::paint_luma(AVFrame *f, double t) {
    const int w = f->width, h = f->height;
    const int horizon = h * 45 / 100;
    const double direction = channel_ == 1 ? 1.0 : -1.0; // rear cameras see the road leave
    // Maps the picture width to 512 texture units, so the scene looks alike at any size.
    const double scale = 512.0 / w;
    for (int y = 0; y < h; ++y) {
        uint8_t *row = f->data[0] + ptrdiff_t(y) * f->linesize[0];
        if (y < horizon) {
            int v = int(y * scale * 1.5) & kTextureMask;
            int shift = int(t * 40.0 * direction);
            const uint8_t *tex = &texture_[size_t(v) * kTextureSize];
            for (int x = 0; x < w; ++x)
                row[x] = tex[(int(x * scale * 1.5) + shift) & kTextureMask];
            continue;
        }
        // The 4 avoids a division by zero at the horizon and limits the depth there. With 1080
        // rows it falls from 270 at the horizon to about 1.8 at the bottom.
        double depth = double(h) / double(y - horizon + 4);
        int v = int(depth * 24.0 + t * 300.0 * direction) & kTextureMask;
        const uint8_t *tex = &texture_[size_t(v) * kTextureSize];
        double step = depth * scale * 0.25;
        // Marks alternate every 60 units. The position is used unmasked because 512 is no multiple
        // of 120, and the pattern would jump at each wrap.
        bool mark_row = (int(depth * 24.0 + t * 300.0 * direction) / 60) % 2 == 0;
        for (int x = 0; x < w; ++x) {
            double lateral = (x - w / 2) * step;
            // Texture values of 16 to 235 become 48 to 157, so the road stays darker than the
            // marks at 215.
            int value = tex[int(lateral + 4096) & kTextureMask] / 2 + 40;
            // Distance to the nearest multiple of 160: a lateral of 157 gives 3 and lies on a
            // mark, 150 gives 10 and does not.
            double lane = std::fabs(std::fmod(std::fabs(lateral) + 80.0, 160.0) - 80.0);
            if (mark_row && lane < 6.0)
                value = 215;
            row[x] = uint8_t(value);
        }
    }
}

void CameraScene::paint_chroma(AVFrame *f, double t) {
    // Rounded up, as 4:2:0 chroma planes are for odd sizes.
    const int w = (f->width + 1) / 2, h = (f->height + 1) / 2;
    const int horizon = h * 45 / 100;
    int shift = int(t * 20.0);
    for (int y = 0; y < h; ++y) {
        uint8_t *u = f->data[1] + ptrdiff_t(y) * f->linesize[1];
        uint8_t *v = f->data[2] + ptrdiff_t(y) * f->linesize[2];
        const uint8_t *tex = &texture_[size_t((y * 3) & kTextureMask) * kTextureSize];
        for (int x = 0; x < w; ++x) {
            // Ranges from -112 to 107, so the divided offsets below stay well inside a byte and
            // need no clamp.
            int c = tex[(x + shift) & kTextureMask] - 128;
            // Greenish-blue roadside, grey road.
            u[x] = uint8_t(y < horizon ? 120 + c / 6 : 128 + c / 16);
            v[x] = uint8_t(y < horizon ? 118 - c / 5 : 128 + c / 16);
        }
    }
}

void CameraScene::add_noise(AVFrame *f) {
    for (int y = 0; y < f->height; ++y) {
        uint8_t *row = f->data[0] + ptrdiff_t(y) * f->linesize[0];
        // One random number serves four pixels, a byte for each.
        for (int x = 0; x < f->width; x += 4) {
            uint32_t r = next_random(noise_state_);
            for (int k = 0; k < 4 && x + k < f->width; ++k, r >>= 8) {
                // Roughly bell-shaped, +-6 levels.
                int n = int(r & 7) + int((r >> 3) & 7) - 7;
                // The offset lies between -7 and 7, with 0 the likeliest; the clamp holds the
                // result in the video range.
                row[x + k] = uint8_t(std::clamp(row[x + k] + n, 16, 235));
            }
        }
    }
}

void CameraScene::paint(AVFrame *f, int64_t index, AVRational fps) {
    double t = double(index) * fps.den / fps.num;
    paint_luma(f, t);
    paint_chroma(f, t);
    add_noise(f);
    // Even and at least 2: 4 for 1080 rows, 2 for 720.
    int scale = std::max(2, (f->height / 270) & ~1);
    // Leaves 40 cells of height for the text, so it starts at row 920 of 1080. Pictures too low
    // for that start it at row 0.
    paint_overlay_text(f, channel_, index, fps, {scale, 16, std::max(0, f->height - 40 * scale) & ~1});
}

} // namespace recgen
