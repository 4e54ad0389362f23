/*
 * Opens FFmpeg's H.264, H.265 and AAC encoders and makes the frames and tone samples that feed
 * them. Both open functions work in the same order: allocate a context by encoder name, fill in
 * its fields, then open it, since the encoder reads those settings when it opens. A frame then
 * takes its format from the context, so the two agree. Failures throw std::runtime_error, and the
 * owning pointers free what was allocated up to then.
 */
#include "encoders.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

extern "C" {
#include <libavutil/opt.h>
}

namespace recgen {

std::string av_error(const std::string &what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return what + ": " + text;
}

namespace {

// Passing the codec to the allocation applies its defaults and stores it in the context, where
// open() finds it again as c->codec.
CodecContextPtr allocate(const char *name) {
    const AVCodec *codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        throw std::runtime_error(std::string("FFmpeg has no encoder ") + name);
    CodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c)
        throw std::runtime_error("out of memory");
    return c;
}

// avcodec_open2 leaves the entries it did not use in the dictionary, so it is freed before the
// result is tested; the throwing path would leak it otherwise.
void open(AVCodecContext *c, AVDictionary **options) {
    int rc = avcodec_open2(c, c->codec, options);
    av_dict_free(options);
    if (rc < 0)
        throw std::runtime_error(av_error(std::string("cannot open encoder ") + c->codec->name, rc));
}

} // namespace

CodecContextPtr open_video_encoder(int width, int height, AVRational fps, const VideoSettings &v, bool global_header) {
    const bool hevc = v.codec == VideoCodec::Hevc;
    CodecContextPtr c = allocate(hevc ? "libx265" : "libx264");
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, 1/30 s at 30 fps, so video timestamps count frames.
    c->time_base = av_inv_q(fps);
    c->framerate = fps;
    // Rounded to whole frames: 30000/1001 fps gives 30. Rates below 0.5 would round to 0, hence
    // the lower bound of 1.
    c->gop_size = std::max(1, int(std::lround(av_q2d(fps))));
    c->max_b_frames = v.b_frames;
    c->thread_count = 2;
    if (global_header)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "preset", hevc ? "ultrafast" : "veryfast", 0);
    if (hevc) {
        // x265 takes its B-frames and quiet from its own parameters.
        std::string params = "log-level=error:bframes=" + std::to_string(v.b_frames) +
                             ":keyint=" + std::to_string(c->gop_size) + ":min-keyint=" + std::to_string(c->gop_size) +
                             ":scenecut=0:frame-threads=1:pools=2";
        av_dict_set(&options, "x265-params", params.c_str(), 0);
    }
    if (v.bit_rate > 0) {
        // A recorder's rate control: steady bit rate within a small buffer.
        c->bit_rate = v.bit_rate;
        // Peaks may exceed the average by a quarter: 6,000,000 bit/s allows 7,500,000. The buffer
        // holds one second at the average rate, capped because the field is an int.
        c->rc_max_rate = v.bit_rate * 5 / 4;
        c->rc_buffer_size = int(std::min<int64_t>(v.bit_rate, INT32_MAX));
    } else {
        av_dict_set(&options, "crf", "26", 0);
    }
    open(c.get(), &options);
    return c;
}

CodecContextPtr open_audio_encoder(bool global_header) {
    CodecContextPtr c = allocate("aac");
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = kAudioRate;
    c->bit_rate = 64000;
    av_channel_layout_default(&c->ch_layout, 1);
    c->time_base = {1, kAudioRate};
    if (global_header)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *options = nullptr;
    open(c.get(), &options);
    return c;
}

double tone_hz(int channel) {
    return 220.0 * (channel + 1);
}

// The phase comes from the absolute sample number, not from the start of the frame, so frames
// whose `first` values follow on join without a click.
void fill_tone(AVFrame *frame, int channel, int64_t first) {
    constexpr double kTwoPi = 6.28318530717958647692;
    auto *out = reinterpret_cast<float *>(frame->data[0]);
    double step = kTwoPi * tone_hz(channel) / kAudioRate;
    for (int i = 0; i < frame->nb_samples; ++i)
        out[i] = float(0.3 * std::sin(step * double(first + i)));
}

// `samples` counts for audio only. Format and dimensions, or sample count and layout, must be set
// before av_frame_get_buffer, which sizes the planes from them.
FramePtr make_frame(const AVCodecContext *encoder, int samples) {
    FramePtr f(av_frame_alloc());
    if (!f)
        throw std::runtime_error("out of memory");
    if (encoder->codec_type == AVMEDIA_TYPE_VIDEO) {
        f->format = encoder->pix_fmt;
        f->width = encoder->width;
        f->height = encoder->height;
    } else {
        f->format = encoder->sample_fmt;
        f->sample_rate = encoder->sample_rate;
        f->nb_samples = samples;
        int rc = av_channel_layout_copy(&f->ch_layout, &encoder->ch_layout);
        if (rc < 0)
            throw std::runtime_error(av_error("channel layout", rc));
    }
    int rc = av_frame_get_buffer(f.get(), 0);
    if (rc < 0)
        throw std::runtime_error(av_error("cannot allocate a frame", rc));
    return f;
}

} // namespace recgen
