/*
 * Cuts one channel's clip by copying packets out of its recordings, with nothing decoded.
 * WriteOriginalClip hands the segments, in clip order, to one ClipWriter: Segment finds a
 * recording's key frame and copies the packets up to the out point, and Finish completes the file
 * and puts it in place. The first recording creates the temporary file and fixes the tracks; later
 * ones must match them and are shifted to start where the clip ends so far. Failures and cancels
 * travel as exceptions to WriteOriginalClip, which turns them into a ClipOutcome.
 */
#include "original_clip.h"

#include "bridge_avio.h"
#include "partial_file.h"
#include "recording_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace dashview::evidence {
namespace {

constexpr AVRational kMicros = {1, 1000000};

using PacketPtr = std::unique_ptr<AVPacket, void (*)(AVPacket *)>;

struct Failure {
    std::string what;
    int errorNumber = 0;
};
struct Cancelled {};

std::string AvText(int rc) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return text;
}

// FFmpeg's own codes, such as AVERROR_EOF, lie far below -4096 and give 0, as success does; -28
// gives 28.
int ErrnoOf(int rc) {
    return rc < 0 && rc > -4096 ? -rc : 0; // AVERROR(e) is -e
}

struct Input {
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;
    // The demuxer reads through io, so it is closed first.
    ~Input() {
        avformat_close_input(&format);
        close_bridge_avio(&io);
    }
};

void Open(Input &in, const FileOps &ops, const std::string &path) {
    int error = 0;
    if (const std::string why = OpenFinishedMp4(ops, path, in.io, in.format, error); !why.empty())
        throw Failure{why, error};
}

// A track of the clip has one set of codec parameters, taken from the first recording, so a later
// recording must match it down to the extradata bytes a decoder is set up with.
bool SameParameters(const AVCodecParameters *a, const AVCodecParameters *b) {
    return a->codec_type == b->codec_type && a->codec_id == b->codec_id && a->width == b->width &&
           a->height == b->height && a->extradata_size == b->extradata_size &&
           (a->extradata_size == 0 || std::memcmp(a->extradata, b->extradata, size_t(a->extradata_size)) == 0);
}

void Seek(AVFormatContext *format, int video, int64_t dts, const std::string &path) {
    if (av_seek_frame(format, video, dts, AVSEEK_FLAG_BACKWARD) < 0)
        throw Failure{"cannot go to a key frame of " + path};
}

struct KeyFrame {
    int64_t dts = 0;   // in the stream's time base, as the index has it
    int64_t ptsUs = 0; // when it is shown
};

// The last key frame shown at or before `inUs`. The index holds decoding
// times, which B-frames put before the showing times: the key frame found
// is read to learn when it is shown, and an earlier one taken when it is
// shown after the in point.
KeyFrame FindKeyFrame(AVFormatContext *format, int video, int64_t inUs, const std::string &path) {
    AVStream *st = format->streams[video];
    PacketPtr packet(av_packet_alloc(), [](AVPacket *p) { av_packet_free(&p); });
    if (!packet)
        throw std::bad_alloc();
    int64_t target = av_rescale_q(inUs, kMicros, st->time_base);
    // With the in point at 10.00 s, the entry at 9.96 s may be a key frame shown at 10.04 s. That
    // is too late, so the next round looks from just before 9.96 s and may find one at 8.96 s,
    // shown at 9.04 s.
    for (;;) {
        // When no entry lies at or before the target, the first one is taken. It also ends the
        // search below, even if it is shown after the in point, since nothing earlier is left.
        const AVIndexEntry *entry = avformat_index_get_entry_from_timestamp(st, target, AVSEEK_FLAG_BACKWARD);
        if (!entry)
            entry = avformat_index_get_entry(st, 0);
        if (!entry)
            throw Failure{path + " has no pictures to cut"};
        KeyFrame key{entry->timestamp, 0};
        Seek(format, video, key.dts, path);
        bool found = false;
        while (!found && av_read_frame(format, packet.get()) >= 0) {
            // The seek may land earlier, and packets of other streams come in between, so reading
            // goes on to a video key frame at the indexed time or later.
            found = packet->stream_index == video && (packet->flags & AV_PKT_FLAG_KEY) && packet->dts >= key.dts;
            if (found)
                key.ptsUs =
                    av_rescale_q(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts, st->time_base, kMicros);
            av_packet_unref(packet.get());
        }
        if (!found)
            throw Failure{"cannot read the key frame before the in point in " + path};
        if (key.ptsUs <= inUs || entry == avformat_index_get_entry(st, 0))
            return key;
        // One tick less rules this entry out, so the next round can only find an earlier one or
        // end at the first.
        target = key.dts - 1;
    }
}

// Whether a packet before the out point belongs to the clip: pictures from
// the key frame on in decoding order, sound from the key frame's time, and
// the car-data block whose second the key frame falls in.
bool Wanted(int kind, const AVPacket *packet, const AVStream *st, int64_t atUs, int64_t keyUs, int64_t keyDts,
            bool &started) {
    if (kind == AVMEDIA_TYPE_VIDEO) {
        // Once the key frame has come, every later picture is kept: `started` lasts for the whole
        // segment.
        started = started || ((packet->flags & AV_PKT_FLAG_KEY) && packet->dts >= keyDts);
        return started;
    }
    if (kind == AVMEDIA_TYPE_AUDIO)
        return atUs >= keyUs;
    const int64_t lastsUs = av_rescale_q(packet->duration, st->time_base, kMicros);
    // A block at 4.0 s lasting 1 s is kept for a key frame at 4.5 s and left out for one at 5.0 s.
    // A length of 0 counts as one microsecond, so a block exactly at the key frame is still kept.
    return atUs + std::max<int64_t>(lastsUs, 1) > keyUs;
}

class ClipWriter {
public:
    ClipWriter(std::string destination, const ClipControl &control, int64_t totalMs)
        : destination_(std::move(destination)), control_(control), totalMs_(totalMs) {}
    // The file is closed through out_, so that comes before out_ is freed. temp_ is empty before
    // Start and after a finished clip, and then nothing is unlinked.
    ~ClipWriter() {
        if (out_ && out_->pb)
            avio_closep(&out_->pb);
        avformat_free_context(out_);
        if (!temp_.empty())
            ::unlink(temp_.c_str());
    }

    void Segment(const FileOps &ops, const ClipSegment &segment, SegmentResult &result);
    void Finish();

private:
    struct Map {
        // Number of the output track, which also indexes kinds_, parameters_ and lastDts_; -1
        // drops the stream.
        int out = -1;
        int kind = AVMEDIA_TYPE_UNKNOWN;
    };
    // Where a recording's part is cut, in its own time (microseconds), and
    // how far its packets move to lie in the clip.
    struct Cut {
        int64_t keyUs, keyDts, outUs, shiftUs;
        bool started; // at the first picture kept (or without pictures)
    };
    std::vector<Map> MapStreams(const AVFormatContext *in, const std::string &path);
    void CopyPackets(AVFormatContext *in, const std::vector<Map> &map, Cut cut, const std::string &path,
                     SegmentResult &r);
    void Start(const AVFormatContext *in, const std::vector<Map> &map);
    void Write(AVPacket *packet, const AVStream *from, int out, int64_t shiftUs, SegmentResult &r);
    // The copy starts at the key frame while totalMs_ counts from the in point, so the sum can
    // pass the total and is held at 1: 10400 ms of 10000 gives 1.0, not 1.04.
    void Progress(int64_t ms) const {
        if (control_.progress && totalMs_ > 0)
            control_.progress(std::min(1.0, double(doneMs_ + ms) / double(totalMs_)));
    }

    std::string destination_;
    const ClipControl &control_;
    int64_t totalMs_;
    int64_t doneMs_ = 0;
    std::string temp_;
    AVFormatContext *out_ = nullptr;
    // These point into out_'s streams, which own them.
    std::vector<AVCodecParameters *> parameters_;
    std::vector<int> kinds_;
    std::vector<int64_t> lastDts_;
    int64_t clipEndUs_ = 0;
};

// The first recording settles which kinds of track the clip has, and their order. Later ones are
// matched by kind: a kind the first lacked is dropped, and one missing here gets no packets for
// this part.
std::vector<ClipWriter::Map> ClipWriter::MapStreams(const AVFormatContext *in, const std::string &path) {
    std::vector<Map> map(in->nb_streams);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const int kind = in->streams[i]->codecpar->codec_type;
        if (kind != AVMEDIA_TYPE_VIDEO && kind != AVMEDIA_TYPE_AUDIO && kind != AVMEDIA_TYPE_DATA)
            continue;
        map[i].kind = kind;
        // The first stream of each kind, in the order the recording has them:
        // the car-data track stays the third, where its readers look.
        bool taken = false;
        for (unsigned j = 0; j < i; ++j)
            taken = taken || map[j].kind == kind;
        if (taken) {
            map[i].kind = AVMEDIA_TYPE_UNKNOWN;
            continue;
        }
        if (!out_) {
            map[i].out = int(kinds_.size());
            kinds_.push_back(kind);
            continue;
        }
        for (size_t k = 0; k < kinds_.size(); ++k)
            if (kinds_[k] == kind)
                map[i].out = int(k);
        if (map[i].out >= 0 && !SameParameters(parameters_[size_t(map[i].out)], in->streams[i]->codecpar))
            throw Failure{path + " is encoded differently from the recording before it; a clip cannot join them"};
    }
    return map;
}

void ClipWriter::Start(const AVFormatContext *in, const std::vector<Map> &map) {
    const int fd = CreatePartialFile(destination_, temp_);
    if (fd < 0) {
        // Taken before the calls that build the message, which may change errno.
        const int error = errno;
        throw Failure{"cannot create a file in " + FolderOf(destination_) + ": " + std::strerror(error), error};
    }
    ::close(fd);

    if (avformat_alloc_output_context2(&out_, nullptr, "mp4", temp_.c_str()) < 0 || !out_)
        throw std::bad_alloc();
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        if (map[i].out < 0)
            continue;
        const AVStream *from = in->streams[i];
        // Created in stream order, as MapStreams handed out its numbers, so the new stream's index
        // equals map[i].out.
        AVStream *to = avformat_new_stream(out_, nullptr);
        if (!to || avcodec_parameters_copy(to->codecpar, from->codecpar) < 0)
            throw std::bad_alloc();
        if (from->codecpar->codec_type == AVMEDIA_TYPE_DATA) {
            // Written back as the timed metadata track it was read from.
            to->codecpar->codec_id = AV_CODEC_ID_BIN_DATA;
            to->codecpar->codec_tag = MKTAG('g', 'p', 'm', 'd');
        } else {
            // The camera's sample entry kept ("hvc1" is what some players
            // need for H.265); anything else is the muxer's to choose.
            const uint32_t tag = from->codecpar->codec_tag;
            const bool known = tag == MKTAG('a', 'v', 'c', '1') || tag == MKTAG('h', 'v', 'c', '1') ||
                               tag == MKTAG('h', 'e', 'v', '1');
            to->codecpar->codec_tag = known ? tag : 0;
        }
        // Only a hint: the muxer may choose another time base when the header is written, so Write
        // rescales to the one the track ends up with.
        to->time_base = from->time_base;
        to->avg_frame_rate = from->avg_frame_rate;
        av_dict_copy(&to->metadata, from->metadata, 0);
        parameters_.push_back(to->codecpar);
        lastDts_.push_back(INT64_MIN);
    }
    int rc = avio_open(&out_->pb, temp_.c_str(), AVIO_FLAG_WRITE);
    if (rc >= 0)
        rc = avformat_write_header(out_, nullptr);
    if (rc < 0)
        throw Failure{"cannot write " + destination_ + ": " + AvText(rc), ErrnoOf(rc)};
}

void ClipWriter::Write(AVPacket *packet, const AVStream *from, int out, int64_t shiftUs, SegmentResult &r) {
    const AVRational tb = from->time_base;
    const int64_t shift = av_rescale_q(shiftUs, kMicros, tb);
    // A car-data block from before the key frame is put at the clip's start;
    // pictures keep their own times (with B-frames, decoding starts earlier).
    const int64_t floor =
        kinds_[size_t(out)] == AVMEDIA_TYPE_DATA ? av_rescale_q(r.clipStartMs * 1000, kMicros, tb) : INT64_MIN / 2;
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts = std::max(packet->pts + shift, floor);
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts = std::max(packet->dts + shift, floor);
    const AVStream *to = out_->streams[out];
    av_packet_rescale_ts(packet, tb, to->time_base);
    int64_t &last = lastDts_[size_t(out)];
    if (packet->dts != AV_NOPTS_VALUE) {
        // The muxer needs rising decoding times within a track, but where recordings join, the new
        // one's first pictures are decoded before they are shown and can overlap the last ones
        // written. After a last time of 1000, packets at 998 and 1000 become 1001 and 1002.
        if (packet->dts <= last)
            packet->dts = last + 1;
        // A raised dts can pass the pts, and the muxer refuses a picture shown before it is
        // decoded.
        if (packet->pts != AV_NOPTS_VALUE && packet->pts < packet->dts)
            packet->pts = packet->dts;
        last = packet->dts;
    }
    // Pictures and sound set where the next recording joins; a car-data
    // block's second may run past them.
    if (kinds_[size_t(out)] != AVMEDIA_TYPE_DATA) {
        const int64_t end = packet->pts == AV_NOPTS_VALUE ? packet->dts : packet->pts;
        clipEndUs_ = std::max(clipEndUs_, av_rescale_q(end + packet->duration, to->time_base, kMicros));
        r.clipEndMs = clipEndUs_ / 1000;
    }
    const int kind = kinds_[size_t(out)];
    ++(kind == AVMEDIA_TYPE_VIDEO ? r.videoPackets : kind == AVMEDIA_TYPE_AUDIO ? r.audioPackets : r.telemetryBlocks);
    packet->stream_index = out;
    packet->pos = -1;
    // This takes over the packet's data and leaves it blank, so whatever is needed from it is read
    // above.
    const int rc = av_interleaved_write_frame(out_, packet);
    if (rc < 0)
        throw Failure{"cannot write " + destination_ + ": " + AvText(rc), ErrnoOf(rc)};
}

void ClipWriter::Segment(const FileOps &ops, const ClipSegment &segment, SegmentResult &r) {
    Input in;
    Open(in, ops, segment.path);
    const std::vector<Map> map = MapStreams(in.format, segment.path);
    if (!out_)
        Start(in.format, map);

    int video = -1;
    for (unsigned i = 0; i < in.format->nb_streams; ++i)
        if (map[i].out >= 0 && map[i].kind == AVMEDIA_TYPE_VIDEO)
            video = int(i);
    const int64_t inUs = segment.inMs * 1000, outUs = segment.outMs * 1000;
    // Without pictures there is no key frame to go back to, and the cut is the in point itself.
    int64_t keyUs = inUs, keyDts = INT64_MIN;
    if (video >= 0) {
        const KeyFrame key = FindKeyFrame(in.format, video, inUs, segment.path);
        keyUs = key.ptsUs;
        keyDts = key.dts;
        // FindKeyFrame has read past the key frame, so the demuxer is put back to it.
        Seek(in.format, video, keyDts, segment.path);
    }
    r.keyFrameMs = keyUs / 1000;
    r.clipStartMs = r.clipEndMs = clipEndUs_ / 1000;
    // With 10.0 s of clip written and the key frame at 58.5 s, the shift is -48.5 s, and a picture
    // at 59.0 s lands at 10.5 s.
    CopyPackets(in.format, map, {keyUs, keyDts, outUs, clipEndUs_ - keyUs, video < 0}, segment.path, r);
    doneMs_ += segment.outMs - r.keyFrameMs;
    Progress(0);
}

void ClipWriter::CopyPackets(AVFormatContext *in, const std::vector<Map> &map, Cut cut, const std::string &path,
                             SegmentResult &r) {
    PacketPtr owned(av_packet_alloc(), [](AVPacket *p) { av_packet_free(&p); });
    AVPacket *packet = owned.get();
    if (!packet)
        throw std::bad_alloc();
    std::vector<bool> done(in->nb_streams, false);
    // With B-frames a picture shown after the out point can come before one
    // shown ahead of it in decoding order, which needs it: such pictures are
    // held until one shown in the range comes, and dropped at the end.
    std::vector<PacketPtr> held;
    for (int rc; (rc = av_read_frame(in, packet)) != AVERROR_EOF; av_packet_unref(packet)) {
        if (rc < 0)
            throw Failure{"cannot read " + path + ": " + AvText(rc), ErrnoOf(rc)};
        if (control_.cancelled && control_.cancelled())
            throw Cancelled{};
        const int i = packet->stream_index;
        if (i < 0 || unsigned(i) >= map.size() || map[size_t(i)].out < 0 || done[size_t(i)])
            continue;
        const AVStream *st = in->streams[i];
        const int kind = map[size_t(i)].kind, out = map[size_t(i)].out;
        const int64_t atUs =
            av_rescale_q(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts, st->time_base, kMicros);
        const int64_t decodedUs =
            packet->dts != AV_NOPTS_VALUE ? av_rescale_q(packet->dts, st->time_base, kMicros) : atUs;
        // Pictures come in decoding order and none is shown before it is decoded, so only a
        // decoding time at or past the out point tells that no wanted picture can follow. Sound
        // and car data end by their own time.
        if ((kind == AVMEDIA_TYPE_VIDEO ? decodedUs : atUs) >= cut.outUs) {
            done[size_t(i)] = true;
            // A track that ends before the out point is never marked done; reading then goes on to
            // the end of the file.
            if (std::all_of(map.begin(), map.end(), [&](const Map &m) { return m.out < 0 || done[&m - &map[0]]; }))
                break;
            continue;
        }
        if (!Wanted(kind, packet, st, atUs, cut.keyUs, cut.keyDts, cut.started))
            continue;
        Progress(atUs / 1000 - r.keyFrameMs);
        // With the out point at 10.00 s, a picture decoded at 9.92 s and shown at 10.04 s is held.
        // If one shown at 9.96 s follows, the held one is written first, as the later one may need
        // it; if none follows, it is left out.
        if (kind == AVMEDIA_TYPE_VIDEO && atUs >= cut.outUs) {
            held.emplace_back(av_packet_clone(packet), [](AVPacket *p) { av_packet_free(&p); });
            if (!held.back())
                throw std::bad_alloc();
            continue;
        }
        if (kind == AVMEDIA_TYPE_VIDEO) {
            for (PacketPtr &h : held)
                Write(h.get(), st, out, cut.shiftUs, r);
            held.clear();
        }
        Write(packet, st, out, cut.shiftUs, r);
    }
}

void ClipWriter::Finish() {
    if (!out_)
        throw Failure{"nothing to write"};
    if (const int rc = FinishMp4(out_); rc < 0)
        throw Failure{"cannot write " + destination_ + ": " + AvText(rc), ErrnoOf(rc)};
    bool naming = false;
    if (const int error = PlacePartialFile(temp_, destination_, naming))
        throw Failure{(naming ? "cannot name the clip " : "cannot write ") + destination_ + ": " + std::strerror(error),
                      error};
    // The file now has its final name; an empty temp_ keeps the destructor from unlinking
    // anything.
    temp_.clear();
}

} // namespace

ClipOutcome WriteOriginalClip(const FileOps &ops, const std::vector<ClipSegment> &segments,
                              const std::string &destination, const ClipControl &control) {
    ClipOutcome outcome;
    struct stat st;
    // With lstat, a symbolic link counts as existing even when it points nowhere.
    if (::lstat(destination.c_str(), &st) == 0) {
        outcome.error = destination + " already exists; a clip never replaces a file";
        outcome.errorNumber = EEXIST;
        return outcome;
    }
    int64_t totalMs = 0;
    for (const ClipSegment &s : segments)
        totalMs += s.outMs - s.inMs;
    try {
        // Declared inside the try, so on a throw its destructor has run, unlinking the partial
        // file, before a handler fills the outcome.
        ClipWriter writer(destination, control, totalMs);
        for (const ClipSegment &s : segments) {
            // Added before the copy, so a segment that fails still reports the counts it reached.
            outcome.segments.emplace_back();
            writer.Segment(ops, s, outcome.segments.back());
        }
        writer.Finish();
    } catch (const Failure &f) {
        outcome.error = f.what;
        outcome.errorNumber = f.errorNumber;
    } catch (const Cancelled &) {
        outcome.error = "cancelled";
        outcome.cancelled = true;
    } catch (const std::bad_alloc &) {
        outcome.error = "out of memory while writing " + destination;
        outcome.errorNumber = ENOMEM;
    }
    return outcome;
}

} // namespace dashview::evidence
