/*
 * Reads a finished MP4 through FFmpeg's demuxer and keeps what rebuilding a cut one needs. Each
 * track's index yields its timing and sample sizes, and the positions of all tracks' samples,
 * gathered in one list and sorted, give the interleaving. The layout check has to pass before the
 * first presentation time is read, because that step takes stream 0 for the video. A file that
 * does not qualify is refused with a RecoveryError of kind Reference, while failed allocations
 * leave as bad_alloc.
 */
#include "reference.h"

#include "bridge_avio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

extern "C" {
#include <libavformat/avformat.h>
}

namespace dashview::recovery {
namespace {

// Being noreturn, it lets kind_of end in a refusal without a return value.
[[noreturn]] void refuse(const std::string &message) {
    throw RecoveryError(RecoveryError::Kind::Reference, message);
}

struct Demuxer {
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;
    // The format context goes first because it still points at io. FFmpeg does not close an io
    // supplied by the caller, so that is done here, on every throw as well.
    ~Demuxer() {
        avformat_close_input(&format);
        close_bridge_avio(&io);
    }
};

struct Sample {
    int64_t pos;
    int track;
};

// On a tie the smallest value wins: the map runs in ascending order and max_element keeps the
// first maximum. Gives 0 for an empty map.
int64_t most_common(const std::map<int64_t, int> &counts) {
    auto best = std::max_element(counts.begin(), counts.end(),
                                 [](const auto &a, const auto &b) { return a.second < b.second; });
    return best == counts.end() ? 0 : best->first;
}

// Timing and sizes from the track's sample table as the demuxer indexed it.
void read_index(AVStream *st, int track, ReferenceTrack &t, std::vector<Sample> &samples) {
    int n = avformat_index_get_entries_count(st);
    std::map<int64_t, int> steps, sizes;
    int64_t last = 0;
    // Steps are differences between neighbouring timestamps: 0, 512, 1024, 1537 count 512 twice
    // and 513 once, so the usual step becomes 512 and one uneven sample does not shift it.
    for (int i = 0; i < n; ++i) {
        const AVIndexEntry *e = avformat_index_get_entry(st, i);
        if (i == 0)
            t.first_dts = e->timestamp;
        else
            ++steps[e->timestamp - last];
        last = e->timestamp;
        ++sizes[e->size];
        t.max_size = std::max<uint32_t>(t.max_size, uint32_t(e->size));
        samples.push_back({e->pos, track});
    }
    if (n == 0)
        refuse("the reference recording has an empty track");
    // A track of one sample has no step between samples: its length is one.
    t.step = std::max<int64_t>(1, n > 1 ? most_common(steps) : st->duration);
    t.common_size = uint32_t(most_common(sizes));
}

TrackKind kind_of(const AVCodecParameters *par) {
    if (par->codec_type == AVMEDIA_TYPE_VIDEO &&
        (par->codec_id == AV_CODEC_ID_H264 || par->codec_id == AV_CODEC_ID_HEVC))
        return TrackKind::Video;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->codec_id == AV_CODEC_ID_AAC)
        return TrackKind::Audio;
    if (par->codec_type == AVMEDIA_TYPE_DATA)
        return TrackKind::Telemetry;
    refuse(std::string("the reference recording has a track FFmpeg calls ") + avcodec_get_name(par->codec_id) +
           ", which recordings of this camera do not carry");
}

void check_layout(const Reference &ref) {
    int counts[3] = {};
    for (const ReferenceTrack &t : ref.tracks)
        ++counts[int(t.kind)];
    if (counts[int(TrackKind::Video)] != 1 || counts[int(TrackKind::Audio)] > 1 ||
        counts[int(TrackKind::Telemetry)] > 1)
        refuse("the reference recording does not have a camera's tracks (one H.264 or H.265 video, at most one "
               "sound and one telemetry track)");
    // The counts above prove that there is a video, so a first track exists to look at.
    const AVCodecParameters *video = ref.tracks[0].parameters.get();
    if (ref.tracks[0].kind != TrackKind::Video)
        refuse("the reference recording's first track is not its video");
    // The shortest lengths that hold the fixed fields of hvcC and avcC, both of which begin with
    // version 1. The size is tested first, so the byte is read only when it is there.
    const int least = video->codec_id == AV_CODEC_ID_HEVC ? 23 : 7;
    if (video->extradata_size < least || video->extradata[0] != 1)
        refuse(std::string("the reference recording's video has no ") +
               (video->codec_id == AV_CODEC_ID_HEVC ? "hvcC" : "avcC") + " configuration");
}

// Where the pictures begin to be shown: with B-frames the first decoded
// picture is shown later than it is decoded.
void read_first_pts(AVFormatContext *format, ReferenceTrack &video) {
    video.first_pts = video.first_dts;
    AVPacket *packet = av_packet_alloc();
    if (!packet)
        throw std::bad_alloc();
    bool any = false;
    // Packets come in decoding order, so the earliest presentation time may not be the first one
    // seen; the least of up to 64 timed video packets is taken. The unref stands in the loop
    // header so that continue runs it too.
    for (int seen = 0; seen < 64 && av_read_frame(format, packet) >= 0; av_packet_unref(packet)) {
        if (packet->stream_index != 0 || packet->pts == AV_NOPTS_VALUE)
            continue;
        // The first time replaces the dts set above instead of being compared with it: with dts 0
        // and times 1024, 2560, 1536 the result is 1024, where a plain minimum would stay at 0.
        video.first_pts = any ? std::min(video.first_pts, packet->pts) : packet->pts;
        any = true;
        ++seen;
    }
    av_packet_free(&packet);
}

} // namespace

Reference LoadReference(const FileOps &ops, const std::string &path) {
    Demuxer d;
    d.io = open_bridge_avio(path.c_str(), ops);
    if (!d.io)
        refuse("cannot open the reference recording " + path + ": " + std::strerror(errno));
    d.format = avformat_alloc_context();
    if (!d.format)
        throw std::bad_alloc();
    // Set before opening, so that FFmpeg reads through ops and needs no file name of its own.
    d.format->pb = d.io;
    if (avformat_open_input(&d.format, nullptr, av_find_input_format("mp4"), nullptr) < 0)
        refuse("the reference recording " + path + " is not a finished MP4 recording");
    Reference ref;
    std::vector<Sample> samples;
    for (unsigned i = 0; i < d.format->nb_streams; ++i) {
        AVStream *st = d.format->streams[i];
        ReferenceTrack t;
        t.kind = kind_of(st->codecpar);
        // A copy of its own, because the stream's parameters are freed with the demuxer when this
        // function returns.
        t.parameters.reset(avcodec_parameters_alloc());
        if (!t.parameters || avcodec_parameters_copy(t.parameters.get(), st->codecpar) < 0)
            throw std::bad_alloc();
        t.time_base = st->time_base;
        if (const AVDictionaryEntry *h = av_dict_get(st->metadata, "handler_name", nullptr, 0))
            t.handler = h->value;
        read_index(st, int(i), t, samples);
        ref.tracks.push_back(std::move(t));
    }
    check_layout(ref);
    const AVCodecParameters *video = ref.tracks[0].parameters.get();
    read_first_pts(d.format, ref.tracks[0]);
    ref.width = video->width;
    ref.height = video->height;
    // The list arrives grouped by track. Video at 100 and 900 with sound at 700 becomes the order
    // 0, 1, 0. Samples at equal positions keep their track and index order.
    std::stable_sort(samples.begin(), samples.end(), [](const Sample &a, const Sample &b) { return a.pos < b.pos; });
    for (const Sample &s : samples)
        ref.file_order.push_back(s.track);
    return ref;
}

} // namespace dashview::recovery
