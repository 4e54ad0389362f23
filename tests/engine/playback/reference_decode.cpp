// FFmpeg's own decode of a recording's frame, to hold the engine's pictures
// against.
#include "playback_kit.h"

#include "encoders.hpp"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <memory>
#include <stdexcept>

namespace playback {
namespace {

// The deleter's by-value `c` gives avformat_close_input the pointer-to-pointer it wants; only this
// local copy is set to null.
struct InputClose {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};

// FFmpeg reports failure as a negative number, so zero and positive results, such as a stream
// index, pass.
void check(int rc, const char *what) {
    if (rc < 0)
        throw std::runtime_error(recgen::av_error(what, rc));
}

// Receives the pictures the decoder has; true once frame `index` is in `frame`.
bool receive_until(AVCodecContext *dec, AVFrame *frame, int64_t index, int64_t *count) {
    for (;;) {
        int ret = avcodec_receive_frame(dec, frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return false;
        check(ret, "decode the reference");
        // `count` lives in the caller and runs on across packets. The increment comes after the
        // comparison, so index 2 matches the third picture out of the decoder, and that picture
        // stays referenced in `frame`.
        if ((*count)++ == index)
            return true;
        av_frame_unref(frame);
    }
}

} // namespace

RgbImage decoded_frame(const std::string &path, int64_t index, bool as_full_range) {
    AVFormatContext *raw = nullptr;
    check(avformat_open_input(&raw, path.c_str(), nullptr, nullptr), "open the reference");
    // Ownership starts only after the check: a failed open frees the context itself and leaves
    // `raw` null.
    std::unique_ptr<AVFormatContext, InputClose> input(raw);
    check(avformat_find_stream_info(raw, nullptr), "read the reference's streams");
    const int stream = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    check(stream, "find the reference's video");
    const AVCodecParameters *par = raw->streams[stream]->codecpar;
    recgen::CodecContextPtr dec(avcodec_alloc_context3(avcodec_find_decoder(par->codec_id)));
    if (!dec)
        throw std::runtime_error("no decoder for the reference");
    check(avcodec_parameters_to_context(dec.get(), par), "set up the reference decoder");
    check(avcodec_open2(dec.get(), dec->codec, nullptr), "open the reference decoder");
    recgen::PacketPtr pkt(av_packet_alloc());
    recgen::FramePtr frame(av_frame_alloc());
    int64_t count = 0;
    bool found = false;
    while (!found && av_read_frame(raw, pkt.get()) >= 0) {
        if (pkt->stream_index == stream) {
            // receive_until has emptied the decoder after the packet before, so it has room for
            // this one.
            check(avcodec_send_packet(dec.get(), pkt.get()), "decode the reference");
            found = receive_until(dec.get(), frame.get(), index, &count);
        }
        av_packet_unref(pkt.get());
    }
    if (!found) {
        // A null packet starts draining. Pictures held back for reordering come out only now, so
        // the last frames of a file may be found here.
        check(avcodec_send_packet(dec.get(), nullptr), "drain the reference decoder");
        found = receive_until(dec.get(), frame.get(), index, &count);
    }
    if (!found)
        throw std::runtime_error("the reference has no frame " + std::to_string(index));
    // Only the range label changes, not the samples, so it must be set before the conversion to
    // RGB.
    if (as_full_range)
        frame->color_range = AVCOL_RANGE_JPEG;
    return displaytest::rgb_from_frame(frame.get());
}

double mean_abs_luma_difference(const RgbImage &a, const RgbImage &b) {
    // Sizes that differ count as far apart instead of failing, and an empty picture never reaches
    // the division below.
    if (a.width != b.width || a.height != b.height || a.empty())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            sum += std::fabs(displaytest::luma(displaytest::pixel(a, x, y)) -
                             displaytest::luma(displaytest::pixel(b, x, y)));
    return sum / (double(a.width) * a.height);
}

} // namespace playback
