/*
 * Feeds one channel's packets from a chain of files, hiding each change of file from the queues
 * and decoders. read() takes packets from current_, opens the following file into next_ as the end
 * nears, and at the end moves on through advance() and switch_to(). seek() goes through
 * switch_to() too, then seeks inside the file with times made relative to its slot. A switch also
 * compares decoder set-ups and leaves flags that read() acts on with the next packet. Once a card
 * is found gone, gone_error_ stays set for the life of the object.
 */
#include "trip_input.h"

#include "bridge_avio.h"
#include "channel_player.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dashview {
namespace {

// How long before the end of the file being read the next one is opened:
// opening reads its header from the card, which must be done long before
// the queues run dry.
constexpr int64_t kOpenAheadUs = 3 * AV_TIME_BASE;

int interrupted(void *opaque) {
    return static_cast<ChannelPlayer *>(opaque)->abort_request.load();
}

// A missing file (ENOENT) is not among these, so advance() passes over it, while a vanished card
// stops the search.
bool is_gone_error(int error) {
    return error == EIO || error == ENODEV || error == ENXIO || error == ENOMEDIUM;
}

// FFmpeg stores the error negated, so -EIO comes back as EIO; reaching the end of the file counts
// as no error.
int io_errno(const AVIOContext *io) {
    return io && io->error < 0 && io->error != AVERROR_EOF ? AVUNERROR(io->error) : 0;
}

bool same_bytes(const AVCodecParameters *a, const AVCodecParameters *b) {
    return a->extradata_size == b->extradata_size &&
           (a->extradata_size == 0 || !std::memcmp(a->extradata, b->extradata, size_t(a->extradata_size)));
}

// Attaches the parameters of a file whose decoder set-up differs from the
// last one's: the decoder takes them in band, as from a stream that changes.
void attach_parameters(AVPacket *pkt, const AVCodecParameters *par) {
    if (par->extradata_size <= 0)
        return;
    // The bytes are copied into memory the packet owns, since the file may be closed while the
    // packet is still queued.
    uint8_t *data = av_packet_new_side_data(pkt, AV_PKT_DATA_NEW_EXTRADATA, size_t(par->extradata_size));
    if (data)
        std::memcpy(data, par->extradata, size_t(par->extradata_size));
}

} // namespace

TripInput::TripInput(ChannelPlayer &p, const TripTimeline &timeline, int first_slot)
    : p_(p), timeline_(timeline), first_slot_(first_slot), slot_(first_slot) {
    base_.slot = first_slot;
    base_.ic = p.input;
    base_.io = p.input_io;
    base_.video = p.video_stream;
    base_.audio = p.audio_stream;
    // current_ starts as a copy of base_, and neither owns the input: close_file() then only
    // forgets it, and the read thread closes it after this object is gone.
    base_.own = false;
    current_ = base_;
}

TripInput::~TripInput() {
    close_file(current_);
    close_file(next_);
}

// avformat_close_input() leaves an input context supplied by the caller open, so the bridge is
// closed separately, after the demuxer that reads through it.
void TripInput::close_file(File &f) {
    if (f.own) {
        avformat_close_input(&f.ic);
        close_bridge_avio(&f.io);
    }
    f = File{};
}

// Overwrites `f` without closing it, so it must hold no open file.
bool TripInput::open_file(File &f, int slot) {
    f = File{};
    const std::string &path = timeline_.slots[size_t(slot)][size_t(p_.channel)];
    f.slot = slot;
    f.io = open_bridge_avio(path.c_str(), *p_.source);
    if (!f.io) {
        if (is_gone_error(errno))
            gone_error_ = errno;
        return false;
    }
    f.ic = avformat_alloc_context();
    if (f.ic) {
        f.ic->interrupt_callback = {interrupted, &p_};
        f.ic->pb = f.io;
        if (avformat_open_input(&f.ic, path.c_str(), nullptr, nullptr) < 0)
            f.ic = nullptr; // freed by the failed open
    }
    if (!f.ic) {
        // The error is read before close_file() frees the input context that holds it.
        if (const int error = io_errno(f.io); is_gone_error(error))
            gone_error_ = error;
        close_file(f);
        return false;
    }
    const AVFormatContext *own = p_.input;
    for (unsigned i = 0; i < f.ic->nb_streams; ++i)
        f.ic->streams[i]->discard = AVDISCARD_ALL;
    // A stream fed to a decoder made for another codec would only give errors.
    auto pick = [&](AVMediaType type, int ours, int related) {
        // A stream the player did not open is not looked for, and one with another codec is left
        // discarded, say HEVC after H.264. One match of the two is enough to play the file.
        if (ours < 0)
            return -1;
        const int s = av_find_best_stream(f.ic, type, -1, related, nullptr, 0);
        if (s < 0 || f.ic->streams[s]->codecpar->codec_id != own->streams[ours]->codecpar->codec_id)
            return -1;
        f.ic->streams[s]->discard = AVDISCARD_DEFAULT;
        return s;
    };
    f.video = pick(AVMEDIA_TYPE_VIDEO, p_.video_stream, -1);
    f.audio = pick(AVMEDIA_TYPE_AUDIO, p_.audio_stream, f.video);
    if (f.video < 0 && f.audio < 0) {
        av_log(nullptr, AV_LOG_ERROR, "%s: nothing this channel can play\n", path.c_str());
        close_file(f);
        return false;
    }
    return true;
}

// Compares with the file being left, so it has to run while current_ is still open.
void TripInput::note_parameter_change(const File &f) {
    const File &before = current_;
    auto par = [](const File &x, int s) { return x.ic->streams[s]->codecpar; };
    if (f.video >= 0 && before.ic && before.video >= 0)
        new_video_ = !same_bytes(par(f, f.video), par(before, before.video));
    if (f.audio >= 0 && before.ic && before.audio >= 0)
        new_audio_ = !same_bytes(par(f, f.audio), par(before, before.audio));
}

bool TripInput::switch_to(int slot) {
    if (current_.ic && current_.slot == slot)
        return true;
    // A failed open returns before current_ is touched, leaving the current file in use. The swap
    // empties next_, so that a file opened ahead never has two owners.
    File to;
    if (slot == first_slot_)
        to = base_;
    else if (next_.ic && next_.slot == slot)
        std::swap(to, next_);
    else if (!open_file(to, slot))
        return false;
    if (current_.ic)
        note_parameter_change(to);
    close_file(current_);
    current_ = to;
    slot_ = slot;
    // A file opened ahead for another place is no longer the next one.
    if (next_.ic && next_.slot != timeline_.next_with(p_.channel, slot + 1))
        close_file(next_);
    // Lets the new successor be opened ahead, even one that failed earlier.
    next_tried_ = -1;
    return true;
}

// A file that will not open is passed over: from slot 2, with nothing in 3 and a damaged file in
// 4, it ends on 5. A card gone stops the loop, as the later files are on it too.
bool TripInput::advance() {
    for (int s = timeline_.next_with(p_.channel, current_.slot + 1); s >= 0;
         s = timeline_.next_with(p_.channel, s + 1)) {
        if (switch_to(s))
            return true;
        if (gone_error_)
            return false;
    }
    return false;
}

void TripInput::open_next_if_due(const AVPacket &pkt) {
    const int s = timeline_.next_with(p_.channel, current_.slot + 1);
    if (s < 0 || next_.ic || next_tried_ == s)
        return;
    const int64_t ts = pkt.dts != AV_NOPTS_VALUE ? pkt.dts : pkt.pts;
    if (ts == AV_NOPTS_VALUE)
        return;
    // The packet still carries its file's own time here, so this must come before to_timeline().
    // In a 60 s file the next one is opened from 57 s on: a dts of 5130000 at 1/90000 is 57000000
    // us, no longer below 60000000 - 3000000. A file shorter than 3 s triggers it with its first
    // timed packet.
    const AVRational tb = current_.ic->streams[pkt.stream_index]->time_base;
    const int64_t length = timeline_.length_us[size_t(current_.slot)][size_t(p_.channel)];
    if (av_rescale_q(ts, tb, AV_TIME_BASE_Q) < length - kOpenAheadUs)
        return;
    // Set before the attempt, so that a file that fails is not opened again for each remaining
    // packet.
    next_tried_ = s;
    if (!open_file(next_, s))
        next_ = File{}; // tried again, and passed over, when it is due
}

void TripInput::to_timeline(AVPacket *pkt, int from_stream, int to_stream) const {
    const AVRational from = current_.ic->streams[from_stream]->time_base;
    const AVRational to = p_.input->streams[to_stream]->time_base;
    // The offset is in the time base of the player's own stream, so it is added after rescaling.
    // With a slot starting at 60 s, a pts of 180000 at 1/90000 (2 s) becomes 30720 + 921600 =
    // 952320 at 1/15360, which is 62 s. Absent timestamps stay absent.
    const int64_t offset = av_rescale_q(timeline_.start_us[size_t(current_.slot)], AV_TIME_BASE_Q, to);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts = av_rescale_q(pkt->pts, from, to) + offset;
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts = av_rescale_q(pkt->dts, from, to) + offset;
    pkt->duration = av_rescale_q(pkt->duration, from, to);
    pkt->stream_index = to_stream;
}

int TripInput::read(AVPacket *pkt) {
    for (;;) {
        if (!current_.ic)
            return AVERROR_EOF;
        const int ret = av_read_frame(current_.ic, pkt);
        if (ret < 0) {
            // Comes before the end-of-file test, because a failed read can also look like the end
            // and would move on to the next file.
            if (io_error())
                return ret;
            if (ret == AVERROR_EOF || avio_feof(current_.ic->pb)) {
                if (advance())
                    continue;
                // A card found gone while opening the next file is returned as an error, so the
                // trip does not seem to have ended.
                return gone_error_ ? AVERROR(gone_error_) : AVERROR_EOF;
            }
            return ret;
        }
        const int from = pkt->stream_index;
        const bool video = from == current_.video, audio = from == current_.audio;
        if (!video && !audio) {
            av_packet_unref(pkt);
            continue;
        }
        open_next_if_due(*pkt);
        if (video && new_video_) {
            attach_parameters(pkt, current_.ic->streams[from]->codecpar);
            new_video_ = false;
        } else if (audio && new_audio_) {
            attach_parameters(pkt, current_.ic->streams[from]->codecpar);
            new_audio_ = false;
        }
        to_timeline(pkt, from, video ? p_.video_stream : p_.audio_stream);
        return 0;
    }
}

int TripInput::seek(int64_t min_us, int64_t target_us, int64_t max_us, int flags) {
    int s = timeline_.slot_at(target_us);
    if (!timeline_.has(s, p_.channel)) {
        // Nothing of this channel there: it waits at the start of its next file
        // (or the end of its last), showing what it showed.
        int later = timeline_.next_with(p_.channel, s);
        if (later < 0) {
            // No file from here on: the search runs backwards to the channel's last one. With
            // files in slots 0 and 1 of four and a target in slot 3, it settles on 1.
            for (int k = timeline_.slot_count() - 1; k >= 0 && later < 0; --k)
                later = timeline_.has(k, p_.channel) ? k : -1;
        }
        s = later;
    }
    if (s < 0)
        return AVERROR(EINVAL);
    if (!switch_to(s))
        return AVERROR(gone_error_ ? gone_error_ : EIO);
    // The open bounds INT64_MIN and INT64_MAX are passed on as they are, since subtracting the
    // offset could overflow.
    const int64_t offset = timeline_.start_us[size_t(s)];
    int64_t target = target_us - offset;
    int64_t min = min_us == INT64_MIN ? INT64_MIN : min_us - offset;
    int64_t max = max_us == INT64_MAX ? INT64_MAX : max_us - offset;
    // A target of 65 s moved to a file starting at 120 s gives -55 s, which becomes 0 with open
    // bounds. The bounds are also opened when they leave out the target, as avformat_seek_file()
    // refuses such a range.
    if (target < 0 || min > target || max < target) {
        target = std::max<int64_t>(target, 0);
        min = INT64_MIN;
        max = INT64_MAX;
    }
    return avformat_seek_file(current_.ic, -1, min, target, max, flags);
}

int TripInput::io_error() const {
    // gone_error_ comes first because it concerns a file that never became current_, whose own
    // input may show no error.
    return gone_error_ ? gone_error_ : io_errno(current_.io);
}

} // namespace dashview
