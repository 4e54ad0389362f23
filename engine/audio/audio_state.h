// The sound channel's audio output state: the packet being decoded, the
// resampler and its buffers, the audio clock and the drift measurement.
#pragma once

#include <atomic>
#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

struct AVPacket;
struct AVFrame;
struct SwrContext;

namespace dashview {

struct AudioParams {
    int freq = 0;
    int channels = 0;
    AVChannelLayout layout{};
    AVSampleFormat fmt = AV_SAMPLE_FMT_NONE;
    int frame_size = 0; // bytes of one sample frame
    int bytes_per_sec = 0;
};

struct AudioState {
    static constexpr int kConversionBufferSize = 768000;
    static constexpr int kSilenceBufferSize = 1024;

    AVPacket *packet = nullptr;      // the packet being decoded
    AVPacket *packet_rest = nullptr; // what of it is not decoded yet
    bool packet_fresh = false;       // packet_rest not yet sent to the decoder
    bool decoder_drained = false;
    bool in_step = false; // the sound has caught up with the picture
    AVFrame *decoded_frame = nullptr;
    double clock = 0;                // s, end of the last decoded audio
    const uint8_t *buffer = nullptr; // samples being played
    uint8_t *conversion_buffer = nullptr;
    uint8_t silence_buffer[kSilenceBufferSize] = {};
    unsigned buffer_size = 0;
    unsigned buffer_index = 0;
    int write_buffer_size = 0;
    AudioParams source, target;
    SwrContext *resampler = nullptr;
    int device_buffer_size = 0;
    double diff_cumulated = 0;
    double diff_average_coefficient = 0;
    double diff_threshold = 0;
    int diff_average_count = 0;
    bool device_open = false;
};

} // namespace dashview
