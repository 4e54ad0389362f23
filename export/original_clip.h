// One channel's clip cut from its recordings without re-encoding: the
// packets of the range copied as they are, the sound and the car-data track
// with them, pieces of consecutive recordings joined one after the other.
//
// The cut starts at the key frame at or before the in point, never at the
// marked picture itself: every picture of the clip is one the camera wrote,
// whole and decodable, and none is hidden by an edit list that some players
// ignore. The clip therefore starts up to one key frame interval early, and
// says by how much (SegmentResult::keyFrameMs against inMs). It ends with
// the last picture shown before the out point; with B-frames, the pictures
// that one needs come too, so it may show up to a few pictures more.
#pragma once

#include "file_ops.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dashview::evidence {

struct ClipSegment {
    std::string path; // a channel file, as the file operations take it
    int64_t inMs = 0; // the part of it wanted, in its own time
    int64_t outMs = 0;
};

struct SegmentResult {
    int64_t keyFrameMs = 0;                 // where the copy starts in the source: the key frame at or before inMs
    int64_t clipStartMs = 0, clipEndMs = 0; // where its packets lie in the clip
    int videoPackets = 0, audioPackets = 0, telemetryBlocks = 0;
};

struct ClipControl {
    std::function<void(double done)> progress; // 0..1 of the clip
    std::function<bool()> cancelled;           // asked between packets
};

struct ClipOutcome {
    std::string error; // empty when the clip was written
    int errorNumber = 0;
    bool cancelled = false;
    std::vector<SegmentResult> segments;
    bool ok() const { return error.empty(); }
};

// Writes the clip to `destination` (a new file: an existing one is never
// replaced) through a temporary name beside it, renamed into place at the
// end; a failure or cancel leaves nothing.
ClipOutcome WriteOriginalClip(const FileOps &ops, const std::vector<ClipSegment> &segments,
                              const std::string &destination, const ClipControl &control = {});

} // namespace dashview::evidence
