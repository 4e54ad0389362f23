#include "mdat_walk.h"

#include <algorithm>
#include <cstring>

namespace dashview::recovery {
namespace {

// A resynchronised block may lie at most this far in time from the last one.
constexpr int32_t kMaxGapSeconds = 3600;
// How many samples after a candidate must be samples again for it to count.
constexpr int kLookAhead = 2;
// Larger NAL units than this are taken for damage (a 4K key picture is a few MB).
constexpr uint32_t kLeastMaxNal = 8u << 20;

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
    shape_ = ReadVideoShape(video.parameters.get());
    shape_.max_nal = std::max<uint32_t>(kLeastMaxNal, video.max_size * 4);
    for (size_t t = 0; t < ref_.tracks.size(); ++t) {
        if (ref_.tracks[t].kind == TrackKind::Audio)
            audio_.emplace(ref_.tracks[t].parameters.get());
        if (ref_.tracks[t].kind == TrackKind::Telemetry) {
            telemetry_ = int(t);
            block_size_ = std::max<size_t>(media::kRecordTagSize, ref_.tracks[t].common_size);
        }
    }
}

void MdatWalker::add_candidates(int track, uint64_t at, std::vector<Candidate> &out) {
    Candidate c;
    c.track = track;
    size_t n = 0;
    switch (ref_.tracks[size_t(track)].kind) {
    case TrackKind::Video: {
        c.probe = ProbeVideo(source_, at, written_end_, shape_, ends_, c.key);
        if (c.probe == Probe::Incomplete)
            out.push_back(c);
        // Longest first: a picture's last slice is only left out when what
        // follows it is no sample otherwise.
        if (c.probe == Probe::Whole)
            for (auto e = ends_.rbegin(); e != ends_.rend(); ++e) {
                c.size = *e;
                out.push_back(c);
            }
        return;
    }
    case TrackKind::Audio: {
        const uint8_t *p = source_.bytes(at, 1 << 16, n);
        n = size_t(std::min<uint64_t>(n, written_end_ > at ? written_end_ - at : 0));
        size_t size = 0;
        c.probe = n ? audio_->probe(p, n, size) : Probe::Incomplete;
        c.size = uint32_t(size);
        break;
    }
    case TrackKind::Telemetry: {
        // Read past the written end: a block's filler may be the zeros there.
        const uint8_t *p = source_.bytes(at, block_size_, n);
        c.probe = n ? ProbeTelemetry(p, n, block_size_, c.seconds) : Probe::Incomplete;
        c.size = uint32_t(block_size_);
        break;
    }
    }
    if (c.probe != Probe::Invalid)
        out.push_back(c);
}

// Every reading of the bytes at `at`, the surest first: telemetry records
// and NAL units frame themselves, an AAC frame is only known by decoding.
const std::vector<MdatWalker::Candidate> &MdatWalker::candidates(uint64_t at) {
    auto found = probed_.find(at);
    if (found != probed_.end())
        return found->second;
    std::vector<Candidate> out;
    for (TrackKind kind : {TrackKind::Telemetry, TrackKind::Video, TrackKind::Audio})
        for (int t = 0; t < int(ref_.tracks.size()); ++t)
            if (ref_.tracks[size_t(t)].kind == kind)
                add_candidates(t, at, out);
    return probed_.emplace(at, std::move(out)).first->second;
}

// The written data ends here, or samples follow for `depth` more.
bool MdatWalker::confirmed(uint64_t at, int depth) {
    if (at >= written_end_ || depth == 0)
        return true;
    for (const Candidate &c : candidates(at)) {
        if (c.probe == Probe::Incomplete)
            return true; // the sample the power cut tore
        if (c.probe == Probe::Whole && c.size && confirmed(at + c.size, depth - 1))
            return true;
    }
    return false;
}

// The sample at `at`, or null when none is whole there (or the one that is
// is more likely a misreading of a torn sample).
const MdatWalker::Candidate *MdatWalker::choose(uint64_t at) {
    const std::vector<Candidate> &cs = candidates(at);
    for (const Candidate &c : cs)
        if (c.probe == Probe::Whole && c.size && confirmed(at + c.size, kLookAhead))
            return &c;
    // Damage or an earlier file's bytes follow, or the power cut tore the
    // sample: the muxer's usual order decides between the readings.
    const Candidate *whole = nullptr, *torn = nullptr;
    for (const Candidate &c : cs) {
        if (c.probe == Probe::Whole && c.size && !whole)
            whole = &c;
        if (c.probe == Probe::Incomplete && !torn)
            torn = &c;
    }
    if (whole && torn && torn->track == schedule_.next(counts_) && whole->track != torn->track)
        return nullptr;
    return whole;
}

void MdatWalker::accept(uint64_t at, const Candidate &c, WalkResult &result) {
    int64_t index = counts_[size_t(c.track)]++;
    result.samples.push_back({c.track, at, c.size, index, c.key});
    if (c.track == telemetry_) {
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

uint64_t MdatWalker::find_written_end() {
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

std::string MdatWalker::cut_reason(int track) const {
    return std::string("the file ends inside a ") + kind_name(ref_.tracks[size_t(track)].kind) + " sample";
}

WalkResult MdatWalker::walk(uint64_t start) {
    WalkResult result;
    written_end_ = result.written_end = find_written_end();
    uint64_t at = start;
    for (;;) {
        probed_.erase(probed_.begin(), probed_.lower_bound(at));
        if (at >= written_end_) {
            result.reason = at >= source_.size()
                                ? "the file ends after a whole sample"
                                : "the rest of the file is zeros, as the card leaves it after the last write";
            break;
        }
        if (const Candidate *c = choose(at)) {
            const Candidate taken = *c;
            accept(at, taken, result);
            at += taken.size;
            continue;
        }
        const std::vector<Candidate> &cs = candidates(at);
        auto torn = std::find_if(cs.begin(), cs.end(), [](const Candidate &c) { return c.probe == Probe::Incomplete; });
        if (torn != cs.end()) {
            result.reason = cut_reason(torn->track);
            if (written_end_ < source_.size())
                result.reason += " (zeros follow from byte " + std::to_string(written_end_) + ")";
            break;
        }
        std::optional<uint64_t> next = resync(at + 1);
        if (!next) {
            result.reason = "the data there is no sample of any track (damaged or not media data)";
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
