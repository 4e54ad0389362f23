// Walks the media data of a cut recording sample by sample. Each sample is
// told by its own structure (NAL units, AAC frames, telemetry records) and
// taken when what follows it is again a sample, or the end of the written
// data, so neither one muxer's interleave nor the sizes a reference shows
// decide. A damaged stretch is skipped up to the next telemetry block, whose
// time stamp says how many samples were lost.
#pragma once

#include "byte_source.h"
#include "reference.h"
#include "sample_probe.h"
#include "schedule.h"
#include "telemetry_record.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dashview::recovery {

struct FoundSample {
    int track;
    uint64_t offset;
    uint32_t size;
    int64_t index; // the sample's place in its track, gaps included
    bool key;
};

struct WalkResult {
    std::vector<FoundSample> samples;
    uint64_t stopped_at = 0;
    uint64_t written_end = 0; // where only zeros follow, as a card leaves a cluster after the last write
    std::string reason;
    int resyncs = 0;
    uint64_t skipped = 0;
};

class MdatWalker {
public:
    MdatWalker(ByteSource &source, const Reference &reference);
    WalkResult walk(uint64_t start);

private:
    struct Candidate {
        int track = 0;
        Probe probe = Probe::Invalid;
        uint32_t size = 0;
        bool key = true;
        int32_t seconds = 0; // telemetry blocks only
    };

    const std::vector<Candidate> &candidates(uint64_t at);
    void add_candidates(int track, uint64_t at, std::vector<Candidate> &out);
    bool confirmed(uint64_t at, int depth);
    const Candidate *choose(uint64_t at);
    void accept(uint64_t at, const Candidate &c, WalkResult &result);
    std::optional<uint64_t> resync(uint64_t from);
    std::string cut_reason(int track) const;
    uint64_t find_written_end();

    ByteSource &source_;
    const Reference &ref_;
    Schedule schedule_;
    VideoShape shape_;
    std::optional<AudioProbe> audio_;
    int telemetry_ = -1;
    size_t block_size_ = media::kTelemetryBlockSize;
    uint64_t written_end_ = 0;
    std::vector<int64_t> counts_;
    int32_t last_block_seconds_ = 0;
    int64_t last_block_index_ = -1;
    std::vector<uint32_t> ends_;
    std::map<uint64_t, std::vector<Candidate>> probed_; // at bytes not yet passed
};

} // namespace dashview::recovery
