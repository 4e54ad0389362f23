/*
 * Encodes a moving gradient with FFmpeg's MPEG-4 encoder and muxes it into an MP4 file, returning
 * the failed step as text. One Muxer owns the FFmpeg objects, so each early return releases
 * whatever exists by then. The order matters: the encoder is opened before its parameters are
 * copied to the stream, the header precedes the packets, and the encoder is flushed before the
 * trailer.
 */
#include "tiny_mp4.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <memory>

namespace dashview_test {

namespace {

struct Muxer {
    AVFormatContext *fmt = nullptr;
    AVCodecContext *enc = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *pkt = nullptr;
    ~Muxer() {
        av_packet_free(&pkt);
        av_frame_free(&frame);
        avcodec_free_context(&enc);
        if (fmt) {
            // The file handle is reached through the format context, so it must be closed before
            // the context is freed.
            if (fmt->pb)
                avio_closep(&fmt->pb);
            avformat_free_context(fmt);
        }
    }
};

// Sends one frame, or null to start flushing, then writes every packet the encoder has ready. One
// frame may yield no packet or several.
int drain(Muxer &m, AVStream *st, bool flush) {
    int rc = avcodec_send_frame(m.enc, flush ? nullptr : m.frame);
    if (rc < 0)
        return rc;
    while ((rc = avcodec_receive_packet(m.enc, m.pkt)) == 0) {
        // Writing the header may change the stream's time base, so the encoder's tenths of a
        // second are converted for each packet.
        av_packet_rescale_ts(m.pkt, m.enc->time_base, st->time_base);
        m.pkt->stream_index = st->index;
        if ((rc = av_interleaved_write_frame(m.fmt, m.pkt)) < 0)
            return rc;
    }
    // EAGAIN means the encoder wants another frame, EOF that it is fully flushed; both are normal
    // ends of the loop.
    return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF ? 0 : rc;
}

} // namespace

std::string write_tiny_mp4(const std::string &path, int frames) {
    Muxer m;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec)
        return "no MPEG-4 encoder in this FFmpeg";
    if (avformat_alloc_output_context2(&m.fmt, nullptr, "mp4", path.c_str()) < 0)
        return "no mp4 muxer";
    AVStream *st = avformat_new_stream(m.fmt, nullptr);
    m.enc = avcodec_alloc_context3(codec);
    m.frame = av_frame_alloc();
    m.pkt = av_packet_alloc();
    if (!st || !m.enc || !m.frame || !m.pkt)
        return "out of memory";
    m.enc->width = 64;
    m.enc->height = 48;
    m.enc->pix_fmt = AV_PIX_FMT_YUV420P;
    m.enc->time_base = AVRational{1, 10};
    m.enc->framerate = AVRational{10, 1};
    m.enc->gop_size = 5;
    // Must be set before the encoder is opened, so that its headers go to extradata, where the MP4
    // header takes them from.
    if (m.fmt->oformat->flags & AVFMT_GLOBALHEADER)
        m.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(m.enc, codec, nullptr) < 0)
        return "cannot open the encoder";
    if (avcodec_parameters_from_context(st->codecpar, m.enc) < 0)
        return "cannot copy codec parameters";
    st->time_base = m.enc->time_base;
    if (avio_open(&m.fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return "cannot create " + path;
    if (avformat_write_header(m.fmt, nullptr) < 0)
        return "cannot write the header";
    m.frame->format = m.enc->pix_fmt;
    m.frame->width = m.enc->width;
    m.frame->height = m.enc->height;
    if (av_frame_get_buffer(m.frame, 0) < 0)
        return "cannot allocate a frame";
    for (int i = 0; i < frames; ++i) {
        // The encoder may still hold a reference to the previous picture's buffer; this copies the
        // buffer if so.
        if (av_frame_make_writable(m.frame) < 0)
            return "frame not writable";
        for (int y = 0; y < m.frame->height; ++y)
            for (int x = 0; x < m.frame->width; ++x)
                m.frame->data[0][y * m.frame->linesize[0] + x] = uint8_t(x + y + i * 7);
        // The chroma planes are half as wide and high, 32x24 here. Picture 3 gets 131 in the first
        // and 134 in the second.
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < m.frame->height / 2; ++y)
                for (int x = 0; x < m.frame->width / 2; ++x)
                    m.frame->data[p][y * m.frame->linesize[p] + x] = uint8_t(128 + p * i);
        m.frame->pts = i;
        if (drain(m, st, false) < 0)
            return "encoding failed";
    }
    if (drain(m, st, true) < 0)
        return "flushing the encoder failed";
    if (av_write_trailer(m.fmt) < 0)
        return "cannot write the trailer";
    return {};
}

} // namespace dashview_test
