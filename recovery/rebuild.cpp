#include "rebuild.h"

#include "display_order.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace dashview::recovery {
namespace {

struct CodecFree {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

PacketPtr sample_packet(ByteSource &source, const FoundSample &s) {
    PacketPtr packet(av_packet_alloc());
    if (!packet || av_new_packet(packet.get(), int(s.size)) < 0)
        throw std::bad_alloc();
    size_t n = 0;
    const uint8_t *p = source.bytes(s.offset, s.size, n);
    if (n != s.size)
        throw RecoveryError(RecoveryError::Kind::Input, "the cut recording could not be read again");
    std::memcpy(packet->data, p, n);
    return packet;
}

[[noreturn]] void mismatch(const Reference &ref, const std::string &why) {
    throw RecoveryError(RecoveryError::Kind::Mismatch,
                        "the reference recording does not fit: its pictures are " + std::to_string(ref.width) + "x" +
                            std::to_string(ref.height) + " and " + why +
                            "; choose a finished recording of the same channel and resolution");
}

// The recording is written under a temporary name beside the output and
// takes the output's name only once it is complete: a failed or interrupted
// recovery leaves neither a half-written file nor, with --force, a lost one.
class Output {
public:
    Output(const std::string &path, bool replace) : path_(path), replace_(replace) {
        if (avformat_alloc_output_context2(&format_, nullptr, "mp4", path.c_str()) < 0 || !format_)
            fail("cannot set up the MP4 muxer");
    }
    ~Output() {
        if (format_ && format_->pb)
            avio_closep(&format_->pb);
        avformat_free_context(format_);
        if (!temp_.empty() && !finished_)
            std::remove(temp_.c_str());
    }
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    void add(const ReferenceTrack &t) {
        AVStream *st = avformat_new_stream(format_, nullptr);
        if (!st || avcodec_parameters_copy(st->codecpar, t.parameters.get()) < 0)
            throw std::bad_alloc();
        st->time_base = t.time_base;
        if (t.kind != TrackKind::Telemetry)
            st->codecpar->codec_tag = 0; // the muxer picks the tag for its brand
        if (t.kind == TrackKind::Audio && !st->codecpar->frame_size)
            st->codecpar->frame_size = int(t.step); // one frame per sample
        if (!t.handler.empty())
            av_dict_set(&st->metadata, "handler_name", t.handler.c_str(), 0);
    }
    void open() {
        if (!replace_ && ::access(path_.c_str(), F_OK) == 0)
            refuse_existing();
        make_temp();
        if (int error = avio_open(&format_->pb, temp_.c_str(), AVIO_FLAG_WRITE); error < 0)
            fail("cannot create " + path_ + ": " + av_err2string(error));
        if (avformat_write_header(format_, nullptr) < 0)
            fail("the MP4 muxer does not take the reference recording's tracks");
    }
    void write(AVPacket *packet) {
        if (av_interleaved_write_frame(format_, packet) < 0)
            fail("cannot write " + path_);
    }
    void finish() {
        if (av_write_trailer(format_) < 0 || avio_closep(&format_->pb) < 0)
            fail("cannot finish " + path_);
        move_into_place();
        finished_ = true;
    }
    AVRational time_base(int stream) const { return format_->streams[stream]->time_base; }

private:
    [[noreturn]] void fail(const std::string &message) { throw RecoveryError(RecoveryError::Kind::Output, message); }
    [[noreturn]] void refuse_existing() { fail(path_ + " exists already; the recovered recording goes to a new file"); }
    // open() with O_EXCL rather than mkstemp, so the file gets the user's
    // usual permissions (mkstemp makes it private).
    void make_temp() {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = path_ + ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
            int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                temp_ = name;
                return;
            }
            if (errno != EEXIST)
                fail("cannot create " + path_ + ": " + std::strerror(errno));
        }
        fail("cannot create " + path_ + ": no free temporary name beside it");
    }
    // Without --force a file that appeared at the name meanwhile still wins.
    void move_into_place() {
        int result = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), replace_ ? 0 : RENAME_NOREPLACE);
        if (result != 0 && errno == EINVAL && !replace_) {
            // A file system without the no-replace rename.
            if (::access(path_.c_str(), F_OK) == 0)
                refuse_existing();
            result = ::rename(temp_.c_str(), path_.c_str());
        }
        if (result != 0 && errno == EEXIST)
            refuse_existing();
        if (result != 0)
            fail("cannot name the recovered recording " + path_ + ": " + std::strerror(errno));
    }
    static std::string av_err2string(int error) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(error, text, sizeof text);
        return text;
    }
    std::string path_;
    bool replace_;
    AVFormatContext *format_ = nullptr;
    std::string temp_; // where the recording is written until it is complete
    bool finished_ = false;
};

} // namespace

int64_t SampleTime(const ReferenceTrack &track, int64_t index) {
    return track.first_dts + index * track.step;
}

// Whether a key picture of the cut recording decodes with the reference's
// settings; its size when it does.
bool DecodesWith(ByteSource &source, const Reference &ref, const FoundSample &key, int *width, int *height) {
    const AVCodec *codec = avcodec_find_decoder(ref.tracks[0].parameters->codec_id);
    std::unique_ptr<AVCodecContext, CodecFree> decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!decoder || !frame)
        throw std::bad_alloc();
    decoder->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_CRCCHECK;
    decoder->thread_count = 1;
    decoder->log_level_offset = 100; // a failure is the answer here, not news
    if (avcodec_parameters_to_context(decoder.get(), ref.tracks[0].parameters.get()) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        throw RecoveryError(RecoveryError::Kind::Reference, "the reference recording's video cannot be decoded");
    PacketPtr packet = sample_packet(source, key);
    packet->flags |= AV_PKT_FLAG_KEY;
    const bool decoded = avcodec_send_packet(decoder.get(), packet.get()) >= 0 &&
                         avcodec_send_packet(decoder.get(), nullptr) >= 0 &&
                         avcodec_receive_frame(decoder.get(), frame.get()) >= 0 && !(frame->decode_error_flags) &&
                         !(frame->flags & AV_FRAME_FLAG_CORRUPT);
    *width = frame->width;
    *height = frame->height;
    return decoded;
}

void CheckVideoFits(ByteSource &source, const Reference &ref, const WalkResult &walk) {
    // A damaged picture of the cut recording does not decode with any
    // reference: the next key pictures tell that apart from a reference of
    // another camera or resolution.
    constexpr int kKeysTried = 8;
    int tried = 0;
    for (const FoundSample &s : walk.samples) {
        if (s.track != 0 || !s.key)
            continue;
        int width = 0, height = 0;
        if (DecodesWith(source, ref, s, &width, &height)) {
            if (width != ref.width || height != ref.height)
                mismatch(ref, "the cut recording's are " + std::to_string(width) + "x" + std::to_string(height));
            return;
        }
        if (++tried == kKeysTried)
            break;
    }
    if (tried == 1)
        mismatch(ref, "the cut recording's only key picture does not decode with them");
    if (tried > 1)
        mismatch(ref, "none of the cut recording's first " + std::to_string(tried) +
                          " key pictures decodes with them (unless the cut recording is damaged there)");
}

namespace {

// Decoding and presentation times of the pictures: shown in the order their
// slice headers give, decoded early enough for every one to be shown in time,
// and no earlier than the reference decodes its first.
struct VideoTimes {
    std::vector<int64_t> shown;
    int64_t delay = 0; // pictures decoded ahead of the first shown
};

VideoTimes video_times(ByteSource &source, const Reference &ref, const WalkResult &walk) {
    VideoTimes v;
    v.shown = DisplayIndices(source, ref, walk);
    const ReferenceTrack &t = ref.tracks[0];
    v.delay = std::max<int64_t>(0, (t.first_pts - t.first_dts) / t.step);
    size_t k = 0;
    for (const FoundSample &s : walk.samples)
        if (s.track == 0)
            v.delay = std::max(v.delay, s.index - v.shown[k++]);
    return v;
}

} // namespace

void WriteRebuilt(ByteSource &source, const Reference &ref, const WalkResult &walk, const std::string &out,
                  bool replace) {
    const VideoTimes video = video_times(source, ref, walk);
    // A track of which nothing was written (telemetry a camera puts at the
    // end of its recordings) is left out rather than kept empty.
    std::vector<int> stream(ref.tracks.size(), -1);
    for (const FoundSample &s : walk.samples)
        stream[size_t(s.track)] = 0;
    Output output(out, replace);
    int streams = 0;
    for (size_t t = 0; t < ref.tracks.size(); ++t)
        if (stream[t] == 0) {
            stream[t] = streams++;
            output.add(ref.tracks[t]);
        }
    output.open();
    size_t picture = 0;
    for (const FoundSample &s : walk.samples) {
        const ReferenceTrack &t = ref.tracks[size_t(s.track)];
        PacketPtr packet = sample_packet(source, s);
        packet->stream_index = stream[size_t(s.track)];
        packet->dts = packet->pts = SampleTime(t, s.index);
        if (s.track == 0) {
            packet->pts = t.first_pts + video.shown[picture++] * t.step;
            packet->dts = t.first_pts + (s.index - video.delay) * t.step;
        }
        packet->duration = t.step;
        if (s.key)
            packet->flags |= AV_PKT_FLAG_KEY;
        av_packet_rescale_ts(packet.get(), t.time_base, output.time_base(packet->stream_index));
        output.write(packet.get());
    }
    output.finish();
}

} // namespace dashview::recovery
