/*
 * Encodes pictures to H.264 and copies sound packets beside them into an MP4 under a temporary
 * name, which takes the wanted name at the end. The constructor opens encoder, file and muxer;
 * Picture and Sound are then called as the clip advances, and Finish once. Each Picture call also
 * drains the encoder into the muxer. If Finish has not completed, the destructor removes the
 * temporary file.
 */
#include "mosaic_writer.h"

#include "partial_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

namespace dashview::evidence {
namespace {

constexpr AVRational kMicros = {1, 1000000};

std::string AvText(int rc) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return text;
}

} // namespace

MosaicWriter::MosaicWriter(std::string destination, const MosaicEncoding &encoding)
    : destination_(std::move(destination)) {
    packet_ = av_packet_alloc();
    if (!packet_)
        throw std::bad_alloc();
    // The muxer copies its video parameters from the opened encoder and writes to the path
    // CreateTemporary sets, so it comes last.
    OpenEncoder(encoding);
    CreateTemporary();
    OpenMuxer(encoding);
}

MosaicWriter::~MosaicWriter() {
    if (out_ && out_->pb)
        avio_closep(&out_->pb);
    avformat_free_context(out_);
    avcodec_free_context(&encoder_);
    av_packet_free(&packet_);
    if (!temp_.empty())
        ::unlink(temp_.c_str());
}

void MosaicWriter::Fail(int rc) const {
    // FFmpeg passes system errors on as small negatives, so -28 yields errno 28; its own codes lie
    // far below -4096 and yield 0.
    throw MosaicWriteError("cannot write " + destination_ + ": " + AvText(rc), rc < 0 && rc > -4096 ? -rc : 0);
}

void MosaicWriter::CreateTemporary() {
    const int fd = CreatePartialFile(destination_, temp_);
    if (fd < 0) {
        // Saved first, as building the message may change errno.
        const int error = errno;
        throw MosaicWriteError("cannot create a file in " + FolderOf(destination_) + ": " + std::strerror(error),
                               error);
    }
    ::close(fd);
}

void MosaicWriter::OpenEncoder(const MosaicEncoding &e) {
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        throw MosaicWriteError("this FFmpeg has no H.264 encoder (libx264); the mosaic cannot be made");
    encoder_ = avcodec_alloc_context3(codec);
    if (!encoder_)
        throw std::bad_alloc();
    encoder_->width = e.width;
    encoder_->height = e.height;
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one picture: 30/1 gives 1/30, so Picture can use the index as the time.
    encoder_->time_base = av_inv_q(e.fps);
    encoder_->framerate = e.fps;
    // Whole-number division: 30000/1001 gives 59.
    encoder_->gop_size = std::max(1, 2 * e.fps.num / std::max(1, e.fps.den)); // a key frame every 2 s
    encoder_->thread_count = 0;
    encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // MP4 keeps the parameter sets in avcC
    av_opt_set(encoder_->priv_data, "preset", e.preset.c_str(), 0);
    av_opt_set_int(encoder_->priv_data, "crf", e.crf, 0);
    if (const int rc = avcodec_open2(encoder_, codec, nullptr); rc < 0)
        throw MosaicWriteError("cannot start the H.264 encoder: " + AvText(rc));
}

void MosaicWriter::OpenMuxer(const MosaicEncoding &e) {
    if (avformat_alloc_output_context2(&out_, nullptr, "mp4", temp_.c_str()) < 0 || !out_)
        throw std::bad_alloc();
    // Created first, so it is stream 0, the one Drain writes to.
    AVStream *video = avformat_new_stream(out_, nullptr);
    if (!video || avcodec_parameters_from_context(video->codecpar, encoder_) < 0)
        throw std::bad_alloc();
    video->time_base = encoder_->time_base;
    video->avg_frame_rate = e.fps;
    if (e.sound) {
        AVStream *sound = avformat_new_stream(out_, nullptr);
        if (!sound || avcodec_parameters_copy(sound->codecpar, e.sound) < 0)
            throw std::bad_alloc();
        // The source container's tag may not suit MP4; 0 lets the muxer choose.
        sound->codecpar->codec_tag = 0;
        if (sound->codecpar->codec_id == AV_CODEC_ID_AAC && sound->codecpar->frame_size <= 0)
            sound->codecpar->frame_size = 1024; // the header does not say; AAC's frames all hold this many
        sound->time_base = {1, e.sound->sample_rate > 0 ? e.sound->sample_rate : 48000};
        sound_ = sound->index;
    }
    int rc = avio_open(&out_->pb, temp_.c_str(), AVIO_FLAG_WRITE);
    // Writing the header may change the streams' time bases, so Drain and Sound rescale to what
    // the stream holds afterwards.
    if (rc >= 0)
        rc = avformat_write_header(out_, nullptr);
    if (rc < 0)
        Fail(rc);
}

void MosaicWriter::Drain() {
    for (;;) {
        const int rc = avcodec_receive_packet(encoder_, packet_);
        // EAGAIN means the encoder wants more pictures first, EOF that the flush begun by Finish
        // is complete.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc < 0)
            throw MosaicWriteError("the H.264 encoder failed: " + AvText(rc));
        av_packet_rescale_ts(packet_, encoder_->time_base, out_->streams[0]->time_base);
        packet_->stream_index = 0;
        // Takes over the packet's data and leaves packet_ blank for the next round.
        if (const int w = av_interleaved_write_frame(out_, packet_); w < 0)
            Fail(w);
    }
}

void MosaicWriter::Picture(AVFrame *frame, int64_t index) {
    // Counted in encoder ticks, so the index has to rise from call to call.
    frame->pts = index;
    if (const int rc = avcodec_send_frame(encoder_, frame); rc < 0)
        throw MosaicWriteError("the H.264 encoder failed: " + AvText(rc));
    Drain();
}

void MosaicWriter::Sound(AVPacket *packet) {
    if (sound_ < 0)
        return;
    av_packet_rescale_ts(packet, kMicros, out_->streams[sound_]->time_base);
    // Compared after rescaling, in the stream's own units, because the muxer refuses times that do
    // not rise.
    if (packet->dts <= lastSoundDts_)
        return; // a moment two recordings both hold is heard once
    lastSoundDts_ = packet->dts;
    packet->stream_index = sound_;
    packet->pos = -1;
    if (const int rc = av_interleaved_write_frame(out_, packet); rc < 0)
        Fail(rc);
}

void MosaicWriter::Finish() {
    // A null frame makes the encoder release the pictures it still holds back; Drain has to write
    // them before FinishMp4 ends the file.
    if (const int rc = avcodec_send_frame(encoder_, nullptr); rc < 0)
        throw MosaicWriteError("the H.264 encoder failed: " + AvText(rc));
    Drain();
    if (const int rc = FinishMp4(out_); rc < 0)
        Fail(rc);
    bool naming = false;
    if (const int error = PlacePartialFile(temp_, destination_, naming))
        throw MosaicWriteError(
            (naming ? "cannot name the mosaic " : "cannot write ") + destination_ + ": " + std::strerror(error), error);
    // The file has its final name now; an empty temp_ keeps the destructor from unlinking
    // anything.
    temp_.clear();
}

} // namespace dashview::evidence
