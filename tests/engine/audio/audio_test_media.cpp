/*
 * Writes a short recording once per process, splits it into packets held in memory, and decodes
 * its sound with plain FFmpeg as the yardstick for the engine's output. The shared Recording is a
 * static made on first use. Its constructor calls scratch_dir() first, so the folder's own static
 * is complete earlier and is destroyed later than the recording that lives in it. Each reference
 * decoding runs on a fresh decoder over the stored packets, so one leaves no state behind for the
 * next.
 */
#include "audio_test_media.h"

#include "recording.hpp"

extern "C" {
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <stdlib.h>

namespace dashview::audio_test {

namespace {

// Only negative codes count as failures, so results that are stream indexes or sample counts, zero
// included, can go through the same check.
void check(int rc, const char *what) {
    if (rc < 0)
        throw std::runtime_error(what);
}

struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dashview-audio-XXXXXX").string();
        // mkdtemp replaces the X's in place, hence the writable copy. If it fails, the constructor
        // throws, the destructor never runs, and there is no folder to remove.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder");
        path = pattern;
    }
    ~ScratchDir() {
        // The error_code overload reports a failed removal without throwing; an exception leaving
        // a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Sends one packet (null drains) and appends what comes out as S16 blocks.
void decode_into(AVCodecContext *dec, SwrContext *swr, const AVPacket *pkt, AVFrame *frame, SampleBlocks &out) {
    check(avcodec_send_packet(dec, pkt), "reference decoding");
    while (true) {
        // A packet may give no frame or several. Reading until EAGAIN (more input wanted) or EOF
        // (drained) also leaves the decoder ready to accept the next packet.
        const int ret = avcodec_receive_frame(dec, frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return;
        check(ret, "reference decoding");
        // swr_convert counts samples per channel while the vector counts single values: 1024
        // samples in stereo need 2048 elements. The resize below multiplies by the channel count
        // for the same reason.
        std::vector<int16_t> block(size_t(frame->nb_samples) * frame->ch_layout.nb_channels);
        auto *dst = reinterpret_cast<uint8_t *>(block.data());
        const int n = swr_convert(swr, &dst, frame->nb_samples, const_cast<const uint8_t **>(frame->extended_data),
                                  frame->nb_samples);
        check(n, "reference conversion");
        block.resize(size_t(n) * frame->ch_layout.nb_channels);
        out.push_back(std::move(block));
    }
}

} // namespace

PacketPtr clone(const AVPacket *pkt) {
    PacketPtr copy(av_packet_clone(pkt));
    if (!copy)
        throw std::bad_alloc();
    return copy;
}

const std::filesystem::path &scratch_dir() {
    static const ScratchDir dir;
    return dir.path;
}

Recording::Recording() : path_((scratch_dir() / "recording_C1.mp4").string()) {
    recgen::RecordingOptions options;
    options.seconds = 2;
    recgen::write_recording(path_, options);
    check(avformat_open_input(&input_, path_.c_str(), nullptr, nullptr), "open the recording");
    check(avformat_find_stream_info(input_, nullptr), "read the recording's streams");
    audio_index_ = av_find_best_stream(input_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    video_index_ = av_find_best_stream(input_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    check(audio_index_, "find the sound");
    check(video_index_, "find the pictures");
    PacketPtr pkt(av_packet_alloc());
    while (av_read_frame(input_, pkt.get()) >= 0) {
        if (pkt->stream_index == audio_index_)
            audio_.push_back(clone(pkt.get()));
        else if (pkt->stream_index == video_index_)
            video_.push_back(clone(pkt.get()));
        // The clone holds its own reference to the data, so the reading packet can be released and
        // reused.
        av_packet_unref(pkt.get());
    }
}

Recording::~Recording() {
    avformat_close_input(&input_);
}

CodecPtr Recording::open_decoder(const AVStream *st) const {
    const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
    CodecPtr dec(avcodec_alloc_context3(codec));
    if (!codec || !dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0)
        return nullptr;
    dec->pkt_timebase = st->time_base;
    if (avcodec_open2(dec.get(), codec, nullptr) < 0)
        return nullptr;
    return dec;
}

FramePtr Recording::first_picture(AVCodecContext *decoder) const {
    FramePtr frame(av_frame_alloc());
    for (const PacketPtr &pkt : video_) {
        check(avcodec_send_packet(decoder, pkt.get()), "decode a picture");
        if (avcodec_receive_frame(decoder, frame.get()) >= 0)
            return frame;
    }
    // A decoder may hold pictures back for reordering; the null packet makes it give them up.
    // After that it takes no more packets until it is flushed.
    avcodec_send_packet(decoder, nullptr);
    if (avcodec_receive_frame(decoder, frame.get()) >= 0)
        return frame;
    return nullptr;
}

SampleBlocks Recording::reference_sound(size_t count) const {
    // Clamped, so a count beyond the recording decodes all of it instead of making at() throw. No
    // drain step is added.
    return reference_sound(packet_run(0, int(std::min(count, audio_.size()))));
}

SampleBlocks Recording::reference_sound(const std::vector<int> &steps) const {
    CodecPtr dec = open_decoder(audio_stream());
    if (!dec)
        throw std::runtime_error("open the reference decoder");
    SwrContext *swr = nullptr;
    check(swr_alloc_set_opts2(&swr, &dec->ch_layout, AV_SAMPLE_FMT_S16, dec->sample_rate, &dec->ch_layout,
                              dec->sample_fmt, dec->sample_rate, 0, nullptr),
          "set up the reference conversion");
    // Owned from here on, so that a throwing check below still frees the context.
    std::unique_ptr<SwrContext, void (*)(SwrContext *)> owned(swr, [](SwrContext *s) { swr_free(&s); });
    check(swr_init(swr), "start the reference conversion");
    FramePtr frame(av_frame_alloc());
    SampleBlocks out;
    for (const int step : steps) {
        // Flushing also lets a drained decoder take packets again; a packet sent after kEndOfInput
        // without it is refused, and check throws.
        if (step == kFlush)
            avcodec_flush_buffers(dec.get());
        else
            decode_into(dec.get(), swr, step == kEndOfInput ? nullptr : audio_.at(step).get(), frame.get(), out);
    }
    return out;
}

const Recording &recording() {
    static const Recording rec;
    return rec;
}

std::vector<int> packet_run(int first, int count) {
    std::vector<int> run;
    for (int i = first; i < first + count; ++i)
        run.push_back(i);
    return run;
}

std::vector<int16_t> joined(const SampleBlocks &blocks) {
    std::vector<int16_t> all;
    for (const auto &b : blocks)
        all.insert(all.end(), b.begin(), b.end());
    return all;
}

} // namespace dashview::audio_test
