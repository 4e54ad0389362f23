// The H.264 and AAC encoders of a recording, and the tone each channel plays.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace recgen {

struct CodecContextFree {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

constexpr int kAudioRate = 48000;

// "what failed: reason" with FFmpeg's text for `code`.
std::string av_error(const std::string &what, int code);

enum class VideoCodec { H264, Hevc };

struct VideoSettings {
    VideoCodec codec = VideoCodec::H264;
    int b_frames = 0; // 0: decoding order is display order, as simple recorders do
    int64_t bit_rate = 0;
};

// libx264 or libx265, YUV420P, a key frame every second; constant quality,
// or about `bit_rate` bit/s when it is not 0.
CodecContextPtr open_video_encoder(int width, int height, AVRational fps, const VideoSettings &settings,
                                   bool global_header);

// FFmpeg's AAC-LC encoder, mono.
CodecContextPtr open_audio_encoder(bool global_header);

// 440, 660 or 880 Hz for channels 1, 2, 3, so each can be told by ear.
double tone_hz(int channel);

// Fills the samples of an FLTP mono frame with the channel's tone,
// continuing from sample number `first`.
void fill_tone(AVFrame *frame, int channel, int64_t first);

FramePtr make_frame(const AVCodecContext *encoder, int samples);

} // namespace recgen
