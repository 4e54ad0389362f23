/*
 * Turns one decoded frame into a JPEG file with Exif tags. save_jpeg() opens an MJPEG encoder for
 * this picture alone, encodes a reference to the frame, inserts the Exif segment into the
 * resulting bytes and only then opens the file, so a failed encode leaves an existing file
 * untouched. Owning pointers free the encoder, frame and packet on each early return.
 */
#include "jpeg_capture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

namespace dashview {

namespace {

constexpr size_t kMaxFileName = 260; // bytes, terminator included

struct CodecContextFree {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
// unique_ptr does not call its deleter for null, so a failed fopen never reaches fclose.
struct FileClose {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// An MJPEG encoder at its finest quantiser, sized like the decoder's pictures.
CodecContextPtr open_encoder(const AVCodecContext *decoder) {
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return nullptr;
    CodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c)
        return nullptr;
    c->codec_type = AVMEDIA_TYPE_VIDEO;
    c->codec_id = AV_CODEC_ID_MJPEG;
    c->bit_rate = decoder->bit_rate;
    c->width = decoder->width;
    c->height = decoder->height;
    const AVRational tb = decoder->time_base;
    // The encoder will not open without a valid time base; a decoder that has none set gets 1/25,
    // which has no effect on a single picture.
    c->time_base = (tb.num > 0 && tb.den > 0) ? tb : AVRational{1, 25};
    c->pix_fmt = AV_PIX_FMT_YUVJ420P;
    // A fixed quantiser at qmin everywhere: the best picture the encoder makes.
    const int best = c->qmin * FF_QP2LAMBDA;
    const int worst = c->qmax * FF_QP2LAMBDA;
    // Makes the encoder take its quantiser from the quality value instead of aiming at bit_rate.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = best;
    // These limits are in lambda units, hence the scaled values: a qmin of 2 gives 2 * 118 = 236.
    // Searching the children reaches options held in the codec's private context.
    av_opt_set_int(c.get(), "lmin", best, AV_OPT_SEARCH_CHILDREN);
    av_opt_set_int(c.get(), "mblmin", best, AV_OPT_SEARCH_CHILDREN);
    av_opt_set_int(c.get(), "lmax", worst, AV_OPT_SEARCH_CHILDREN);
    av_opt_set_int(c.get(), "mblmax", worst, AV_OPT_SEARCH_CHILDREN);
    if (avcodec_open2(c.get(), codec, nullptr) < 0)
        return nullptr;
    return c;
}

// One encoded picture, or null.
PacketPtr encode(AVCodecContext *c, const AVFrame *frame) {
    // A clone shares the pixels but has its own fields, so the time, quality and format set below
    // do not touch the caller's frame.
    FramePtr picture(av_frame_clone(frame));
    PacketPtr packet(av_packet_alloc());
    if (!picture || !packet)
        return nullptr;
    picture->pts = 1;
    picture->quality = c->global_quality;
    // The recordings' limited-range planes go out as they are; only the label
    // changes to the full-range format the encoder takes.
    if (picture->format == AV_PIX_FMT_YUV420P)
        picture->format = AV_PIX_FMT_YUVJ420P;
    if (avcodec_send_frame(c, picture.get()) < 0)
        return nullptr;
    int ret = avcodec_receive_packet(c, packet.get());
    if (ret == AVERROR(EAGAIN)) {
        // EAGAIN means the encoder is holding the picture back for more input. A null frame ends
        // the input and makes it come out; the encoder takes no further frames after that, which
        // is fine as it serves one capture.
        avcodec_send_frame(c, nullptr);
        ret = avcodec_receive_packet(c, packet.get());
    }
    if (ret < 0 || packet->size <= 0)
        return nullptr;
    return packet;
}

// 0 written, else the errno of the failure.
int write_file(const char *file_name, const std::vector<uint8_t> &bytes) {
    // Where errno is 0 on a failure, EIO stands in, so a failure is never returned as 0.
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(file_name, "wb"));
    if (!file)
        return errno ? errno : EIO;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // Saved now because the fclose below may overwrite errno.
    const int write_error = written ? 0 : errno;
    // Closing flushes buffered bytes, so a full disk may show only here. release() gives up
    // ownership first, so the file is not closed twice.
    if (std::fclose(file.release()) != 0 && written)
        return errno ? errno : EIO;
    return written ? 0 : (write_error ? write_error : EIO);
}

} // namespace

std::string capture_file_name(const std::string &prefix, int channel) {
    // Channels count from 0 but names from 1: prefix "a" and channel 0 give "a_C1.jpg".
    std::string name = prefix + "_C" + std::to_string(channel + 1) + ".jpg";
    // The extra 1 is the terminator, so 259 characters still pass and 260 give an empty name.
    if (name.size() + 1 > kMaxFileName)
        return {};
    return name;
}

int save_jpeg(const AVCodecContext *decoder, const char *file_name, const AVFrame *frame, const StillTags &tags,
              int *write_error) {
    int ignored = 0;
    int &error = write_error ? *write_error : ignored;
    // Cleared up front: a result of 0 with error 0 means the capture failed before any file was
    // opened.
    error = 0;
    if (!decoder || !file_name || !frame)
        return 0;
    CodecContextPtr encoder = open_encoder(decoder);
    if (!encoder)
        return 0;
    PacketPtr packet = encode(encoder.get(), frame);
    if (!packet)
        return 0;
    const std::vector<uint8_t> bytes =
        insert_segment(packet->data, static_cast<size_t>(packet->size), exif_segment(tags));
    error = write_file(file_name, bytes);
    return error == 0 ? 1 : 0;
}

} // namespace dashview
