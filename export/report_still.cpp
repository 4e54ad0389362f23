/*
 * Turns one moment of a recording into a scaled picture. DecodeStill has Open set up the demuxer
 * and decoder over the caller's file operations, seeks back to a point decoding can start from,
 * then decodes forward until a picture reaches the wanted time, and ToImage scales and converts
 * it. A Decoding owns the FFmpeg objects on every way out, and a non-empty reason string makes the
 * later steps fall through.
 */
#include "report_still.h"

#include "bridge_avio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace dashview::evidence {
namespace {

struct Decoding {
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    AVFrame *kept = av_frame_alloc();
    // The order matters: the format context still points at the I/O context, and with custom I/O
    // avformat leaves that one to its owner, so it is closed last. Members never set are null,
    // which each call accepts.
    ~Decoding() {
        av_frame_free(&kept);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        close_bridge_avio(&io);
    }
};

std::string Open(Decoding &d, const FileOps &ops, const std::string &path, int &video) {
    d.io = open_bridge_avio(path.c_str(), ops);
    if (!d.io)
        return "cannot open " + path + ": " + std::strerror(errno);
    d.format = avformat_alloc_context();
    if (!d.format || !d.packet || !d.frame || !d.kept)
        throw std::bad_alloc();
    d.format->pb = d.io;
    d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure this frees the format context and nulls the pointer, so the destructor does not
    // free it twice.
    if (avformat_open_input(&d.format, nullptr, av_find_input_format("mp4"), nullptr) < 0)
        return path + " is not a finished MP4 recording (damaged or cut)";
    const AVCodec *decoder = nullptr;
    video = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (video < 0 || !decoder)
        return path + " holds no picture this program can decode";
    d.codec = avcodec_alloc_context3(decoder);
    if (!d.codec)
        throw std::bad_alloc();
    avcodec_parameters_to_context(d.codec, d.format->streams[video]->codecpar);
    if (avcodec_open2(d.codec, decoder, nullptr) < 0)
        return "cannot start the decoder for " + path;
    return {};
}

QImage ToImage(const AVFrame *frame, int maxWidth) {
    const int width = std::min(frame->width, maxWidth);
    // Keeps the aspect ratio and never enlarges: 1920x1080 with maxWidth 640 gives 640 * 1080 /
    // 1920 = 360 rows. The product is 64-bit so that it cannot overflow, and a very flat picture
    // keeps one row.
    const int height = std::max(1, int(int64_t(frame->height) * width / std::max(1, frame->width)));
    QImage image(width, height, QImage::Format_RGB32);
    SwsContext *sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), width, height,
                                     AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws)
        return {};
    // BGRA byte order is how Format_RGB32 lies in memory on a little-endian machine, so the scaler
    // writes straight into the image.
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(sws);
    return image;
}

} // namespace

QImage DecodeStill(const FileOps &ops, const std::string &path, int64_t atMs, int maxWidth, std::string *error) {
    Decoding d;
    int video = -1;
    std::string why = Open(d, ops, path, video);
    const AVStream *stream = why.empty() ? d.format->streams[video] : nullptr;
    // Milliseconds become stream ticks: 2500 ms at a time base of 1/90000 is 225000.
    const int64_t target = stream ? av_rescale_q(atMs, AVRational{1, 1000}, stream->time_base) : 0;
    if (stream && av_seek_frame(d.format, video, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(d.format, video, 0, AVSEEK_FLAG_BACKWARD);
    bool found = false, draining = false;
    while (why.empty() && !found) {
        if (!draining) {
            const int rc = av_read_frame(d.format, d.packet);
            // Any read failure counts as the end, so pictures already sent to the decoder still
            // come out.
            draining = rc < 0;
            if (!draining && d.packet->stream_index != video) {
                av_packet_unref(d.packet);
                continue;
            }
            // A null packet starts the drain, which releases the pictures the decoder holds back
            // for reordering.
            avcodec_send_packet(d.codec, draining ? nullptr : d.packet);
            av_packet_unref(d.packet);
        }
        int rc;
        while (!found && (rc = avcodec_receive_frame(d.codec, d.frame)) == 0) {
            // Keeping the newest picture is what yields the last one when the recording ends
            // before the target. With pictures at 0, 40 and 80 and a target of 50, the one at 80
            // ends the search.
            av_frame_unref(d.kept);
            av_frame_move_ref(d.kept, d.frame);
            found = d.kept->best_effort_timestamp != AV_NOPTS_VALUE && d.kept->best_effort_timestamp >= target;
        }
        if (draining && !found && rc == AVERROR_EOF)
            break;
    }
    if (why.empty() && !d.kept->data[0])
        why = "no picture of " + path + " could be decoded";
    QImage image = why.empty() ? ToImage(d.kept, maxWidth) : QImage();
    if (why.empty() && image.isNull())
        why = "cannot convert the picture of " + path;
    if (error)
        *error = why;
    return image;
}

} // namespace dashview::evidence
