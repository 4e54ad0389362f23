#include "mdat_walk.h"

#include <algorithm>
#include <cstring>

namespace dashview::recovery {
namespace {

// A resynchronised block may lie at most this far in time from the last one.
constexpr int32_t kMaxGapSeconds = 3600;

const char *kind_name(TrackKind k) {
    switch (k) {
    case TrackKind::Video:
        return "video";
    case TrackKind::Audio:
        return "sound";
    case TrackKind::Telemetry:
        return "telemetry";
    }
    return "";
}

} // namespace

MdatWalker::MdatWalker(ByteSource &source, const Reference &reference)
    : source_(source), ref_(reference), schedule_(reference), counts_(reference.tracks.size(), 0) {
    const ReferenceTrack &video = ref_.tracks[0];
    shape_.nal_length_size = ref_.nal_length_size;
    shape_.max_nal = std::max<uint32_t>(4u << 20, video.max_size * 4);
    shape_.macroblocks = uint32_t(((ref_.width + 15) / 16) * ((ref_.height + 15) / 16));
    for (size_t t = 0; t < ref_.tracks.size(); ++t) {
        if (ref_.tracks[t].kind == TrackKind::Audio)
            audio_.emplace(ref_.tracks[t].parameters.get());
        if (ref_.tracks[t].kind == TrackKind::Telemetry) {
            telemetry_ = int(t);
            block_size_ = std::max<size_t>(media::kRecordTagSize, ref_.tracks[t].common_size);
        }
    }
}

bool MdatWalker::could_start(int track, uint64_t at) {
    size_t n = 0;
    const uint8_t *p = source_.bytes(at, 16, n);
    if (!n)
        return true;
    switch (ref_.tracks[size_t(track)].kind) {
    case TrackKind::Video:
        return VideoCouldStart(p, n, shape_);
    case TrackKind::Audio:
        return audio_->could_start(p, n);
    case TrackKind::Telemetry:
        return TelemetryCouldStart(p, n);
    }
    return false;
}

// The file ends here, or the sample the schedule expects next could begin.
bool MdatWalker::followed_well(int track, uint64_t end) {
    if (end >= source_.size())
        return true;
    std::vector<int64_t> counts = counts_;
    ++counts[size_t(track)];
    return could_start(schedule_.next(counts), end);
}

MdatWalker::Candidate MdatWalker::try_track(int track, uint64_t at) {
    Candidate c;
    size_t n = 0;
    const ReferenceTrack &t = ref_.tracks[size_t(track)];
    switch (t.kind) {
    case TrackKind::Video: {
        const uint8_t *p = source_.bytes(at, std::max<size_t>(t.max_size * 4, 8u << 20), n);
        c.probe = n ? ProbeVideo(p, n, shape_, ends_, c.key) : Probe::Incomplete;
        if (c.probe != Probe::Whole)
            return c;
        // Longest first: a picture's last slice is only dropped when what
        // follows it would not fit otherwise.
        c.size = uint32_t(ends_.back());
        for (auto e = ends_.rbegin(); e != ends_.rend(); ++e)
            if (followed_well(track, at + *e)) {
                c.size = uint32_t(*e);
                c.followed = true;
                break;
            }
        return c;
    }
    case TrackKind::Audio: {
        const uint8_t *p = source_.bytes(at, 1 << 16, n);
        size_t size = 0;
        c.probe = audio_->probe(p, n, size);
        c.size = uint32_t(size);
        break;
    }
    case TrackKind::Telemetry: {
        const uint8_t *p = source_.bytes(at, block_size_, n);
        c.probe = ProbeTelemetry(p, n, block_size_, c.seconds);
        c.size = uint32_t(block_size_);
        break;
    }
    }
    c.followed = c.probe == Probe::Whole && followed_well(track, at + c.size);
    return c;
}

void MdatWalker::accept(int track, uint64_t at, const Candidate &c, WalkResult &result) {
    int64_t index = counts_[size_t(track)]++;
    result.samples.push_back({track, at, c.size, index, c.key});
    if (track == telemetry_) {
        last_block_seconds_ = c.seconds;
        last_block_index_ = index;
    }
}

// The next telemetry block after a damaged stretch; its time stamp, against
// the last whole block's, places it in its track and so the others.
std::optional<uint64_t> MdatWalker::resync(uint64_t from) {
    if (telemetry_ < 0)
        return std::nullopt;
    for (uint64_t at = from; at + block_size_ <= source_.size(); ++at) {
        size_t n = 0;
        const uint8_t *p = source_.bytes(at, block_size_, n);
        if (n < 3 || !TelemetryCouldStart(p, 3))
            continue;
        int32_t seconds = 0;
        if (ProbeTelemetry(p, n, block_size_, seconds) != Probe::Whole)
            continue;
        int64_t index = counts_[size_t(telemetry_)];
        if (last_block_index_ >= 0) {
            int64_t gap = int64_t(seconds) - last_block_seconds_;
            if (gap <= 0 || gap > kMaxGapSeconds)
                continue;
            index = std::max(index, last_block_index_ + gap);
        }
        counts_ = schedule_.counts_before(telemetry_, index);
        return at;
    }
    return std::nullopt;
}

// Where the written data ends when only zeros follow, as a card leaves
// the rest of a cluster after the last write.
uint64_t MdatWalker::written_end() {
    constexpr size_t kStep = 1 << 20;
    uint64_t end = source_.size();
    while (end > 0) {
        uint64_t from = end > kStep ? end - kStep : 0;
        size_t n = 0;
        const uint8_t *p = source_.bytes(from, size_t(end - from), n);
        if (!n)
            return end;
        for (size_t i = n; i > 0; --i)
            if (p[i - 1])
                return from + i;
        end = from;
    }
    return 0;
}

std::string MdatWalker::stop_reason(int expected, uint64_t at) {
    uint64_t written = written_end();
    if (at >= written)
        return "the rest of the file is zeros, as the card leaves it after the last write";
    // A sample cut short by zeros: its bytes end before one sample's length.
    if (written - at <= std::max<uint64_t>(ref_.tracks[0].max_size * 4, 1 << 20) && could_start(expected, at))
        return cut_reason(expected) + " (zeros follow from byte " + std::to_string(written) + ")";
    return "the data there is no sample of any track (damaged or not media data)";
}

std::string MdatWalker::cut_reason(int track) const {
    return std::string("the file ends inside a ") + kind_name(ref_.tracks[size_t(track)].kind) + " sample";
}

WalkResult MdatWalker::walk(uint64_t start) {
    WalkResult result;
    uint64_t at = start;
    for (;;) {
        if (at >= source_.size()) {
            result.reason = "the file ends after a whole sample";
            break;
        }
        int expected = schedule_.next(counts_);
        Candidate c = try_track(expected, at);
        const Probe first = c.probe;
        int track = expected;
        // A muxer may now and then put another track first.
        for (int t = 0; !c.followed && t < int(ref_.tracks.size()); ++t) {
            if (t == expected)
                continue;
            Candidate other = try_track(t, at);
            if (other.followed) {
                c = other;
                track = t;
            }
        }
        // The expected sample is whole even when damage begins right after it.
        if (c.probe == Probe::Whole) {
            accept(track, at, c, result);
            at += c.size;
            continue;
        }
        if (first == Probe::Incomplete) {
            result.reason = cut_reason(expected);
            break;
        }
        std::optional<uint64_t> next = resync(at + 1);
        if (!next) {
            result.reason = stop_reason(expected, at);
            break;
        }
        ++result.resyncs;
        result.skipped += *next - at;
        at = *next;
    }
    result.stopped_at = at;
    return result;
}

} // namespace dashview::recovery
