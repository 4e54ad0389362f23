// A short generated recording shared by the sound and capture tests: its
// streams, its packets, decoders for them, and its sound decoded by FFmpeg
// alone to compare the engine's output with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace dashview::audio_test {

struct PacketFree {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct CodecFree {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;

// A new reference to the packet's data.
PacketPtr clone(const AVPacket *pkt);

// Interleaved signed 16-bit samples, one block per decoded frame.
using SampleBlocks = std::vector<std::vector<int16_t>>;

// A folder for this process's files, removed at exit.
const std::filesystem::path &scratch_dir();

class Recording {
public:
    // Writes a two-second channel file into the scratch folder and reads it.
    Recording();
    ~Recording();
    Recording(const Recording &) = delete;
    Recording &operator=(const Recording &) = delete;

    const std::string &path() const { return path_; }
    AVStream *audio_stream() const { return input_->streams[audio_index_]; }
    AVStream *video_stream() const { return input_->streams[video_index_]; }
    int audio_index() const { return audio_index_; }
    int video_index() const { return video_index_; }
    const std::vector<PacketPtr> &audio_packets() const { return audio_; }
    const std::vector<PacketPtr> &video_packets() const { return video_; }

    // A decoder opened for the stream; null on failure.
    CodecPtr open_decoder(const AVStream *st) const;
    // The first picture of the video stream, decoded.
    FramePtr first_picture(AVCodecContext *decoder) const;
    // Steps of a decoding: audio packet indexes or these.
    static constexpr int kFlush = -1;      // the decoder is flushed
    static constexpr int kEndOfInput = -2; // the decoder is drained

    // The steps carried out by FFmpeg alone on a fresh decoder, the sound
    // converted to signed 16-bit at the stream's own rate and channel count.
    SampleBlocks reference_sound(const std::vector<int> &steps) const;
    // The first `count` packets decoded that way.
    SampleBlocks reference_sound(size_t count) const;

private:
    std::string path_;
    AVFormatContext *input_ = nullptr;
    int audio_index_ = -1, video_index_ = -1;
    std::vector<PacketPtr> audio_, video_;
};

// The recording every test shares, made on first use.
const Recording &recording();

// Packet indexes first .. first + count - 1.
std::vector<int> packet_run(int first, int count);

// The blocks joined into one run of samples.
std::vector<int16_t> joined(const SampleBlocks &blocks);

} // namespace dashview::audio_test
