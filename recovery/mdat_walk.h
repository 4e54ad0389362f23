// Walks the media data of a cut recording sample by sample, in the order the
// schedule expects, checking each sample's own structure and that the next
// one could start where it ends; a damaged stretch is skipped up to the next
// telemetry block, whose time stamp says how many samples were lost.
#pragma once

#include "byte_source.h"
#include "reference.h"
#include "sample_probe.h"
#include "schedule.h"
#include "telemetry_record.h"

#include <cstdint>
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
        Probe probe = Probe::Invalid;
        uint32_t size = 0;
        bool key = true;
        bool followed = false; // the next sample could start where it ends
        int32_t seconds = 0;   // telemetry blocks only
    };

    Candidate try_track(int track, uint64_t at);
    bool could_start(int track, uint64_t at);
    bool followed_well(int track, uint64_t end);
    void accept(int track, uint64_t at, const Candidate &c, WalkResult &result);
    std::optional<uint64_t> resync(uint64_t from);
    std::string cut_reason(int track) const;
    uint64_t written_end();
    std::string stop_reason(int expected, uint64_t at);

    ByteSource &source_;
    const Reference &ref_;
    Schedule schedule_;
    VideoShape shape_;
    std::optional<AudioProbe> audio_;
    int telemetry_ = -1;
    size_t block_size_ = media::kTelemetryBlockSize;
    std::vector<int64_t> counts_;
    int32_t last_block_seconds_ = 0;
    int64_t last_block_index_ = -1;
    std::vector<size_t> ends_;
};

} // namespace dashview::recovery
