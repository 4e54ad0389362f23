// Pictures that cost what camera footage costs to encode and decode: a
// textured road scene moving towards the viewer, with sensor noise on every
// frame, and a small time stamp in a corner as dashcams burn in.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

namespace recgen {

class CameraScene {
public:
    CameraScene(int channel, uint32_t seed);

    // Paints frame `index` into a YUV420P frame of any size.
    void paint(AVFrame *frame, int64_t index, AVRational fps);

private:
    void paint_luma(AVFrame *f, double t);
    void paint_chroma(AVFrame *f, double t);
    void add_noise(AVFrame *f);

    int channel_;
    uint32_t noise_state_;
    std::vector<uint8_t> texture_; // kTextureSize squared, wrapping
};

// Dashcam-like video bit rate (bit/s) for a picture size: high for a
// full-HD front camera, lower for the smaller ones.
int64_t camera_bit_rate(int width, int height);

} // namespace recgen
