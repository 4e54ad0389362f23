// Rebuilds a playable MP4 from a recording cut by a power loss (media data
// without its size, no index), with a finished recording of the same channel
// as the reference for codec parameters, track layout and interleaving.
#pragma once

#include "file_ops.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace dashview::recovery {

// Why recovery could not even start: the message is for the user.
struct RecoveryError : std::runtime_error {
    enum class Kind { Input, Reference, Mismatch, NothingToRecover, Output };
    RecoveryError(Kind k, const std::string &message) : std::runtime_error(message), kind(k) {}
    Kind kind;
};

enum class TrackKind { Video, Audio, Telemetry };

struct TrackSummary {
    TrackKind kind;
    int64_t samples = 0;
    double seconds = 0;
};

struct RecoveryReport {
    std::vector<TrackSummary> tracks; // in the reference's track order
    double duration = 0;              // seconds of the longest track
    uint64_t media_start = 0;         // first byte of the media data
    uint64_t stopped_at = 0;          // first byte not taken
    uint64_t written_end = 0;         // where only zeros follow
    uint64_t file_size = 0;
    std::string stop_reason;
    int resyncs = 0; // damaged stretches skipped
    uint64_t skipped_bytes = 0;
};

// What becomes of a file already at the output's path.
enum class ExistingOutput { Refuse, Replace };

// Reads `cut` and `reference` through `ops` (PC or card paths) and writes the
// rebuilt recording to `out` (a PC path). Never writes to `cut`, nor over a
// file at `out` unless asked to. Throws RecoveryError when nothing can be
// written.
RecoveryReport Recover(const FileOps &ops, const std::string &cut, const std::string &reference, const std::string &out,
                       ExistingOutput existing = ExistingOutput::Refuse);

// How much of the recording came back, in seconds estimated from the bytes:
// what was kept, what the camera had written (kept, and the torn rest after
// the last whole sample), and what damaged stretches cost.
struct KeptTime {
    double kept = 0;
    double written = 0;
    double not_written = 0; // the last seconds, not written whole
    double damaged = 0;
    bool telemetry_missing = false; // the reference has it, nothing of it came before the cut
};
KeptTime KeptTimeOf(const RecoveryReport &report);

// "kept 58.2 s of 58.6 s; the last 0.4 s were not written whole", in English.
std::string DescribeKept(const RecoveryReport &report);

// One line per track, the stop and what was kept, as dashview-recover
// prints them.
std::string DescribeReport(const RecoveryReport &report);

} // namespace dashview::recovery
