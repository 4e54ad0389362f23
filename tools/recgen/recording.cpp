/*
 * Produces a finished MP4 from synthetic pictures, sound and telemetry. After the options are
 * checked and the encoders opened, a loop makes whichever picture, sound frame or telemetry block
 * is due next; the first two pass through encode(), the block goes straight to the Muxer. The
 * Muxer either hands packets to FFmpeg's interleaving writer or holds them and sorts them in
 * finish(). Streams must be added before open(), and packets rescaled after it, because writing
 * the header can change the time bases. Both encoders are drained before finish() writes the
 * trailer.
 */
#include "recording.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "drive.hpp"
#include "encoders.hpp"
#include "overlay.hpp"
#include "scene.hpp"
#include "telemetry_block.hpp"

namespace recgen {
namespace {

// Only a request: telemetry times are converted with the time base the stream has after the header
// is written.
constexpr AVRational kTelemetryTimeBase{1, 1000};

// FFmpeg reports failure as a negative number, so zero and positive results pass.
void check(int rc, const std::string &what) {
    if (rc < 0)
        throw std::runtime_error(av_error(what, rc));
}

// Owns the output context and its file. The calls go in this order: add the streams, set_layout(),
// open(), write() for the packets, finish().
class Muxer {
public:
    explicit Muxer(const std::string &path) : path_(path) {
        check(avformat_alloc_output_context2(&out_, nullptr, "mp4", path.c_str()), "cannot set up " + path);
    }
    // Also runs when an exception abandons the recording; the file is then closed without a
    // trailer. After finish() the pointer `pb` is already null, so nothing is closed twice.
    ~Muxer() {
        if (out_ && out_->pb)
            avio_closep(&out_->pb);
        avformat_free_context(out_);
    }
    // A copy would free the same context a second time.
    Muxer(const Muxer &) = delete;
    Muxer &operator=(const Muxer &) = delete;

    // Must be known before an encoder is opened, since it decides whether the codec headers go
    // into the extradata instead of the stream.
    bool global_header() const { return out_->oformat->flags & AVFMT_GLOBALHEADER; }

    AVStream *add_stream(const AVCodecContext *encoder) {
        AVStream *st = new_stream();
        // Copies the extradata too, so the encoder has to be open by now.
        check(avcodec_parameters_from_context(st->codecpar, encoder), "stream parameters");
        st->time_base = encoder->time_base;
        if (encoder->codec_type == AVMEDIA_TYPE_VIDEO)
            st->avg_frame_rate = encoder->framerate;
        return st;
    }

    // The mov muxer writes a 'gpmd'-tagged data stream as a timed metadata
    // track with its own sample entry, which FFmpeg demuxes again as a
    // data stream; each sample becomes its own chunk as long as other
    // tracks' samples lie between, so 'stco' lists every block.
    AVStream *add_telemetry_stream() {
        AVStream *st = new_stream();
        st->codecpar->codec_type = AVMEDIA_TYPE_DATA;
        st->codecpar->codec_id = AV_CODEC_ID_BIN_DATA;
        st->codecpar->codec_tag = MKTAG('g', 'p', 'm', 'd');
        st->time_base = kTelemetryTimeBase;
        av_dict_set(&st->metadata, "handler_name", "Telemetry", 0);
        return st;
    }

    // The MP4 muxer may replace the time bases asked for: a video time base of 1/30, for instance,
    // becomes 1/15360. Values read from time_base() before this call must not be kept.
    void open() {
        check(avio_open(&out_->pb, path_.c_str(), AVIO_FLAG_WRITE), "cannot create " + path_);
        check(avformat_write_header(out_, nullptr), "cannot write the header of " + path_);
    }

    // A layout of the muxer's own is left to it; any other is kept until
    // the end and written in that order.
    void set_layout(Interleave interleave, TelemetryPlace telemetry) {
        interleave_ = interleave;
        telemetry_ = telemetry;
        // True only when FFmpeg's interleaving can give the wanted order by itself. A recording
        // without telemetry qualifies as well; blocks at the end do not, even with
        // Interleave::Muxer.
        own_order_ = interleave == Interleave::Muxer && telemetry != TelemetryPlace::AtEnd;
    }

    // Takes over the packet's contents on either path and leaves it blank, so the caller can fill
    // the same packet again.
    void write(AVPacket *packet) {
        if (own_order_)
            return check(av_interleaved_write_frame(out_, packet), "cannot write " + path_);
        // Streams have different time bases, so the sort key is in seconds: a dts of 7680 at
        // 1/15360 is 0.5.
        const double seconds = double(packet->dts) * av_q2d(time_base(packet->stream_index));
        Held held{seconds, packet->stream_index, held_.size(), PacketPtr(av_packet_clone(packet))};
        if (!held.packet)
            throw std::runtime_error("out of memory");
        av_packet_unref(packet); // taken, as av_interleaved_write_frame takes it
        // All packets of one second get the same key, 2.0 and 2.97 both becoming 2. The small
        // addition keeps a time that rounding left just under a whole second from falling into the
        // second before.
        if (interleave_ == Interleave::Seconds)
            held.time = std::floor(held.time + 1e-9);
        // Infinity sorts behind any real time; the blocks then keep their order of arrival among
        // themselves.
        if (held.stream == 2 && telemetry_ == TelemetryPlace::AtEnd)
            held.time = std::numeric_limits<double>::infinity();
        held_.push_back(std::move(held));
    }

    // Writes out what was held, which is nothing when FFmpeg interleaves by itself; in that case
    // the trailer call flushes its queue.
    void finish() {
        std::stable_sort(held_.begin(), held_.end(), [](const Held &a, const Held &b) {
            if (a.time != b.time)
                return a.time < b.time;
            // With equal keys the lower stream index goes first, giving pictures, sound, block
            // within a second. Arrival order decides last and keeps each stream's packets in
            // decoding order, which av_write_frame needs.
            return a.stream != b.stream ? a.stream < b.stream : a.order < b.order;
        });
        for (Held &h : held_)
            check(av_write_frame(out_, h.packet.get()), "cannot write " + path_);
        held_.clear();
        check(av_write_trailer(out_), "cannot finish " + path_);
        // Closing flushes the buffered output, so a late write error can still surface here.
        check(avio_closep(&out_->pb), "cannot close " + path_);
    }

    AVRational time_base(int index) const { return out_->streams[index]->time_base; }

private:
    AVStream *new_stream() {
        AVStream *st = avformat_new_stream(out_, nullptr);
        if (!st)
            throw std::runtime_error("out of memory");
        return st;
    }

    struct Held {
        double time; // where the layout puts the packet: seconds, or infinity at the end
        int stream;
        size_t order;
        PacketPtr packet;
    };

    std::string path_;
    AVFormatContext *out_ = nullptr;
    Interleave interleave_ = Interleave::Muxer;
    TelemetryPlace telemetry_ = TelemetryPlace::Interleaved;
    bool own_order_ = true;
    std::vector<Held> held_;
};

// Moves every packet the encoder has ready into the muxer; a null frame
// drains the encoder.
void encode(AVCodecContext *encoder, const AVFrame *frame, Muxer &muxer, int stream) {
    // The loop below empties the encoder after each frame, which is why this call need not handle
    // a full encoder (EAGAIN).
    check(avcodec_send_frame(encoder, frame), "encoding failed");
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        throw std::runtime_error("out of memory");
    for (;;) {
        int rc = avcodec_receive_packet(encoder, packet.get());
        // EAGAIN means the encoder wants another frame; EOF means that a drain is complete.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        check(rc, "encoding failed");
        av_packet_rescale_ts(packet.get(), encoder->time_base, muxer.time_base(stream));
        packet->stream_index = stream;
        muxer.write(packet.get());
    }
}

// Runs before the output is set up, so bad options leave no file behind.
void validate(const RecordingOptions &o) {
    if (o.channel < 1 || o.channel > 3)
        throw std::invalid_argument("channel must be 1, 2 or 3");
    // Even sizes let the half-size chroma planes of 4:2:0 pictures fit exactly.
    if (o.width < 16 || o.height < 16 || o.width > 4096 || o.height > 4096 || o.width % 2 || o.height % 2)
        throw std::invalid_argument("size must be even, 16 to 4096 pixels each way");
    // Both parts are tested first, so that the division in av_q2d is sound. Fractional rates such
    // as 30000/1001 are accepted.
    if (o.fps.num <= 0 || o.fps.den <= 0 || av_q2d(o.fps) < 1 || av_q2d(o.fps) > 120)
        throw std::invalid_argument("frame rate must be 1 to 120");
    if (o.seconds < 1 || o.seconds > 3600)
        throw std::invalid_argument("length must be 1 to 3600 seconds");
    if (o.bit_rate < 0 || o.bit_rate > 100'000'000)
        throw std::invalid_argument("bit rate must be up to 100 Mbit/s");
    if (o.b_frames < 0 || o.b_frames > 8)
        throw std::invalid_argument("B-frames must be 0 to 8");
}

} // namespace

void write_recording(const std::string &path, const RecordingOptions &o) {
    validate(o);
    Muxer muxer(path);
    // Flat pictures pass 0 whatever `bit_rate` says; for camera pictures 0 means a rate chosen by
    // picture size.
    const int64_t bit_rate = o.camera ? (o.bit_rate > 0 ? o.bit_rate : camera_bit_rate(o.width, o.height)) : 0;
    CodecContextPtr video =
        open_video_encoder(o.width, o.height, o.fps, {o.codec, o.b_frames, bit_rate}, muxer.global_header());
    CodecContextPtr audio = open_audio_encoder(muxer.global_header());
    // These values are stream indices and must match the order of the add calls below;
    // Muxer::write also relies on telemetry being 2.
    enum { kVideo, kAudio, kTelemetry };
    muxer.add_stream(video.get());
    muxer.add_stream(audio.get());
    const bool telemetry = o.telemetry != TelemetryPlace::None;
    if (telemetry)
        muxer.add_telemetry_stream();
    muxer.set_layout(o.interleave, o.telemetry);
    muxer.open();

    Drive drive(o.seed, o.parked);
    // Rounds to the nearest frame: 5 seconds at 30000/1001 are 149.85 frames, so 150 are made.
    const int64_t frames = av_rescale(o.seconds, o.fps.num, o.fps.den);
    const int64_t samples = int64_t(o.seconds) * kAudioRate;
    int64_t frame = 0, sample = 0;
    // Without telemetry the counter starts at its end, and the loop never picks a block.
    int second = telemetry ? 0 : o.seconds;
    FramePtr picture = make_frame(video.get(), 0);
    std::unique_ptr<CameraScene> scene = o.camera ? std::make_unique<CameraScene>(o.channel, o.seed) : nullptr;
    PacketPtr block(av_packet_alloc());
    if (!block)
        throw std::runtime_error("out of memory");

    // Produce the three tracks in time order so the muxer interleaves them
    // finely, which keeps every telemetry block in a chunk of its own.
    while (frame < frames || sample < samples || second < o.seconds) {
        // A track that is finished gets a time no other track reaches, so it is not chosen again.
        double tv = frame < frames ? double(frame) * o.fps.den / o.fps.num : 1e300;
        double ta = sample < samples ? double(sample) / kAudioRate : 1e300;
        double td = second < o.seconds ? double(second) : 1e300;
        // Ties go to video, then audio, then telemetry: at time 0 the first picture comes before
        // the first sound and the first block.
        if (tv <= ta && tv <= td) {
            // The encoder may still hold a reference to the last picture's buffer; this gives a
            // private one before painting over it.
            check(av_frame_make_writable(picture.get()), "frame");
            if (scene)
                scene->paint(picture.get(), frame, o.fps);
            else
                paint_frame(picture.get(), o.channel, o.first_frame + frame, o.fps);
            picture->pts = frame++;
            encode(video.get(), picture.get(), muxer, kVideo);
        } else if (ta <= td) {
            // The last sound frame may be shorter: with 1024 samples to a frame and 500 left, it
            // has 500.
            int n = int(std::min<int64_t>(audio->frame_size, samples - sample));
            FramePtr sound = make_frame(audio.get(), n);
            fill_tone(sound.get(), o.channel, sample);
            sound->pts = sample;
            sample += n;
            encode(audio.get(), sound.get(), muxer, kAudio);
        } else {
            TelemetryBlock bytes = telemetry_block(drive, o.start, o.drive_time, second);
            // A new payload each time, since write() took the previous one.
            check(av_new_packet(block.get(), int(bytes.size())), "packet");
            std::memcpy(block->data, bytes.data(), bytes.size());
            block->pts = block->dts = av_rescale_q(second, {1, 1}, muxer.time_base(kTelemetry));
            block->duration = av_rescale_q(1, {1, 1}, muxer.time_base(kTelemetry));
            block->flags |= AV_PKT_FLAG_KEY;
            block->stream_index = kTelemetry;
            muxer.write(block.get());
            ++second;
        }
    }
    // A null frame makes the encoder give up the packets it held back, for example for B-frames.
    // Skipping this would lose the end of the track.
    encode(video.get(), nullptr, muxer, kVideo);
    encode(audio.get(), nullptr, muxer, kAudio);
    muxer.finish();
}

} // namespace recgen
