/*
 * Turns pieces of recordings into scaled pictures and copied sound packets, both timed in
 * microseconds of the mosaic. The thread runs Run, which gives each piece that has a file to
 * Decode; Decode queues pictures through Push and sound directly. The consumer takes them with
 * PictureAt and SoundBefore at rising times and ends with RestOfSound, which drops pictures still
 * queued. One mutex guards the queues, notes, error and flags, and one condition variable signals
 * room, new pictures and the end.
 */
#include "mosaic_feed.h"

#include "bridge_avio.h"
#include "recording_input.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern "C" {
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace dashview::evidence {
namespace {

constexpr AVRational kMicros = {1, 1000000};
// Pictures decoded ahead of the encoder: enough to ride out its bursts.
constexpr size_t kAhead = 8;

struct Input {
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;
    AVCodecContext *decoder = nullptr;
    SwsContext *sws = nullptr;
    // The format context reads through io, so it is closed while io still exists.
    ~Input() {
        sws_freeContext(sws);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
        close_bridge_avio(&io);
    }
};

std::runtime_error Failed(const std::string &what) {
    return std::runtime_error(what);
}

// Packets are copied undecoded into one sound stream with one set of parameters, so codec, rate,
// channel count and setup bytes have to match. The size is tested first because extradata may be
// null when it is 0.
bool SameSound(const AVCodecParameters *a, const AVCodecParameters *b) {
    return a->codec_id == b->codec_id && a->sample_rate == b->sample_rate &&
           a->ch_layout.nb_channels == b->ch_layout.nb_channels && a->extradata_size == b->extradata_size &&
           (a->extradata_size == 0 || std::memcmp(a->extradata, b->extradata, size_t(a->extradata_size)) == 0);
}

void OpenInput(Input &in, const FileOps &ops, const std::string &path) {
    int error = 0;
    if (const std::string why = OpenFinishedMp4(ops, path, in.io, in.format, error); !why.empty())
        throw Failed(why);
}

int OpenDecoder(Input &in, const std::string &path) {
    const AVCodec *codec = nullptr;
    const int video = av_find_best_stream(in.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (video < 0 || !codec)
        throw Failed(path + " has no pictures that can be decoded");
    in.decoder = avcodec_alloc_context3(codec);
    if (!in.decoder)
        throw std::bad_alloc();
    in.decoder->thread_count = 0; // as many as the machine has
    in.decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_parameters_to_context(in.decoder, in.format->streams[video]->codecpar) < 0 ||
        avcodec_open2(in.decoder, codec, nullptr) < 0)
        throw Failed("cannot decode the pictures of " + path);
    in.decoder->pkt_timebase = in.format->streams[video]->time_base;
    return video;
}

} // namespace

ChannelShape ProbeChannel(const FileOps &ops, const std::string &path) {
    Input in;
    OpenInput(in, ops, path);
    const int video = av_find_best_stream(in.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0)
        throw Failed(path + " has no pictures");
    const AVStream *st = in.format->streams[video];
    ChannelShape shape{st->codecpar->width, st->codecpar->height, st->avg_frame_rate, nullptr};
    const int sound = av_find_best_stream(in.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (sound >= 0) {
        // A copy of its own, since the stream's parameters are freed with `in` on return.
        shape.sound.reset(avcodec_parameters_alloc(), [](AVCodecParameters *p) { avcodec_parameters_free(&p); });
        if (!shape.sound || avcodec_parameters_copy(shape.sound.get(), in.format->streams[sound]->codecpar) < 0)
            throw std::bad_alloc();
    }
    return shape;
}

ChannelFeed::ChannelFeed(const FileOps &ops, std::vector<FeedPiece> pieces, int width, int height, int64_t halfFrameUs,
                         const AVCodecParameters *soundLike)
    : ops_(ops), pieces_(std::move(pieces)), width_(width), height_(height), halfFrameUs_(halfFrameUs),
      soundLike_(soundLike) {
    // Started in the body, once the members Run reads are set. `ops` and `soundLike` are not
    // copied and have to outlive the feed.
    thread_ = std::thread(&ChannelFeed::Run, this);
}

ChannelFeed::~ChannelFeed() {
    {
        std::lock_guard lock(mutex_);
        // Push tests this flag: a thread waiting for room wakes, gets false and unwinds through
        // Decode and Run, so the join can end.
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool ChannelFeed::Push(Item item) {
    std::unique_lock lock(mutex_);
    // Blocks while the queue is full, which bounds the memory held in scaled pictures; false means
    // the item was dropped because the feed is stopping.
    changed_.wait(lock, [&] { return stopping_ || items_.size() < kAhead; });
    if (stopping_)
        return false;
    items_.push_back(std::move(item));
    changed_.notify_all();
    return true;
}

void ChannelFeed::Run() {
    std::string error;
    try {
        // A piece without a file queues a null picture at its start, so the last picture of the
        // piece before does not stay on.
        for (const FeedPiece &piece : pieces_)
            if (!(piece.path.empty() ? Push({piece.clipUs, nullptr}) : Decode(piece)))
                break;
    } catch (const std::bad_alloc &) {
        error = "out of memory while decoding";
    } catch (const std::exception &e) {
        error = e.what();
    }
    // An exception must not leave the thread, so its text is kept for the consumer to throw.
    // finished_ is set after success, stop and failure alike, or a waiting consumer would never
    // wake.
    std::lock_guard lock(mutex_);
    error_ = error;
    finished_ = true;
    changed_.notify_all();
}

bool ChannelFeed::Decode(const FeedPiece &piece) {
    Input in;
    OpenInput(in, ops_, piece.path);
    const int video = OpenDecoder(in, piece.path);
    int sound = -1;
    if (soundLike_) {
        sound = av_find_best_stream(in.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (sound >= 0 && !SameSound(in.format->streams[sound]->codecpar, soundLike_)) {
            std::lock_guard lock(mutex_);
            notes_.push_back("the sound of " + piece.path + " is encoded differently from the first; the mosaic " +
                             "is silent over that part");
            // No packet has stream index -1, so the loop below passes this file's sound over while
            // its pictures go on.
            sound = -1;
        }
    }
    const AVRational tb = in.format->streams[video]->time_base;
    const int64_t inUs = piece.inMs * 1000, outUs = piece.outMs * 1000;
    // The pictures between the key frame and the in point have to be decoded, as later ones build
    // on them; drain drops them.
    if (piece.inMs > 0 && av_seek_frame(in.format, video, av_rescale_q(inUs, kMicros, tb), AVSEEK_FLAG_BACKWARD) < 0)
        throw Failed("cannot go to a key frame of " + piece.path);

    PacketOwner packet(av_packet_alloc(), [](AVPacket *p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame *)> frame(av_frame_alloc(), [](AVFrame *f) { av_frame_free(&f); });
    if (!packet || !frame)
        throw std::bad_alloc();
    bool picturesDone = false, soundDone = sound < 0;
    // Takes what the decoder has; false once the feed is stopped.
    auto drain = [&]() {
        while (!picturesDone && avcodec_receive_frame(in.decoder, frame.get()) >= 0) {
            const int64_t atUs = av_rescale_q(frame->best_effort_timestamp, tb, kMicros);
            // The in point has half a picture of slack, the out point none. With halfFrameUs_
            // 16666 and inMs 2000, a picture at 1990000 is kept and one at 1980000 dropped.
            if (atUs >= outUs) {
                picturesDone = true;
            } else if (atUs >= inUs - halfFrameUs_) {
                in.sws = sws_getCachedContext(in.sws, frame->width, frame->height, AVPixelFormat(frame->format), width_,
                                              height_, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
                // A new frame each time, since the queue or the consumer may still hold the
                // earlier ones.
                FramePtr scaled(av_frame_alloc(), [](AVFrame *f) { av_frame_free(&f); });
                if (!in.sws || !scaled)
                    throw std::bad_alloc();
                scaled->format = AV_PIX_FMT_YUV420P;
                scaled->width = width_;
                scaled->height = height_;
                if (av_frame_get_buffer(scaled.get(), 0) < 0)
                    throw std::bad_alloc();
                sws_scale(in.sws, frame->data, frame->linesize, 0, frame->height, scaled->data, scaled->linesize);
                if (!Push({piece.clipUs + atUs - inUs, std::move(scaled)}))
                    return false;
            }
            av_frame_unref(frame.get());
        }
        return true;
    };
    // Reads until both streams pass the out point, as they are interleaved and one may get there
    // later. The loop's step releases the packet, also after `continue`.
    for (int rc; !(picturesDone && soundDone); av_packet_unref(packet.get())) {
        rc = av_read_frame(in.format, packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0)
            throw Failed("cannot read " + piece.path);
        if (packet->stream_index == video && !picturesDone) {
            // A damaged picture is passed over: the ones after its key frame still show.
            avcodec_send_packet(in.decoder, packet.get());
            if (!drain())
                return false;
        } else if (packet->stream_index == sound && packet->pts != AV_NOPTS_VALUE) {
            const AVRational stb = in.format->streams[sound]->time_base;
            const int64_t atUs = av_rescale_q(packet->pts, stb, kMicros);
            soundDone = atUs >= outUs;
            if (atUs < inUs || soundDone)
                continue;
            SoundPacket copy{PacketOwner(av_packet_clone(packet.get()), [](AVPacket *p) { av_packet_free(&p); })};
            if (!copy.packet)
                throw std::bad_alloc();
            // The same shift as for pictures: with clipUs 5000000 and inMs 2000, a packet at
            // 2500000 lands at 5500000.
            copy.packet->pts = copy.packet->dts = piece.clipUs + atUs - inUs;
            copy.packet->duration = av_rescale_q(packet->duration, stb, kMicros);
            std::lock_guard lock(mutex_);
            sound_.push_back(std::move(copy));
        }
    }
    if (picturesDone)
        return true;
    // The file ended before a picture reached the out point: a null packet makes the decoder give
    // up the pictures it still holds back.
    avcodec_send_packet(in.decoder, nullptr);
    return drain();
}

// Pops pictures up to half a picture past atUs and keeps the last in shown_, so times have to rise
// from call to call. With pictures at 0, 33333 and 66667 and halfFrameUs_ 16666, asking for 50000
// reaches to 66666 and shows the one at 33333.
FramePtr ChannelFeed::PictureAt(int64_t atUs) {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!items_.empty() && items_.front().atUs <= atUs + halfFrameUs_) {
            shown_ = std::move(items_.front().picture);
            items_.pop_front();
            changed_.notify_all();
        }
        if (finished_ && !error_.empty())
            throw std::runtime_error(error_);
        // A later picture in the queue means no nearer one will follow. The wait below is reached
        // with the queue empty, so Push has room.
        if (!items_.empty() || finished_)
            return shown_;
        changed_.wait(lock);
    }
}

std::vector<SoundPacket> ChannelFeed::SoundBefore(int64_t beforeUs) {
    std::lock_guard lock(mutex_);
    std::vector<SoundPacket> out;
    // Does not wait for the decoder; a packet queued later comes with a later call or with
    // RestOfSound.
    while (!sound_.empty() && sound_.front().packet->pts < beforeUs) {
        out.push_back(std::move(sound_.front()));
        sound_.pop_front();
    }
    return out;
}

std::vector<SoundPacket> ChannelFeed::RestOfSound() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Cleared on each wake-up, or Push would block on a full queue and the decoder would never
        // reach its end.
        items_.clear(); // pictures past the last one shown
        changed_.notify_all();
        if (finished_)
            break;
        changed_.wait(lock);
    }
    if (!error_.empty())
        throw std::runtime_error(error_);
    std::vector<SoundPacket> out;
    for (SoundPacket &s : sound_)
        out.push_back(std::move(s));
    sound_.clear();
    return out;
}

std::vector<std::string> ChannelFeed::Notes() {
    std::lock_guard lock(mutex_);
    return notes_;
}

} // namespace dashview::evidence
