// The rebuilt recording: the samples found, stream-copied through FFmpeg's
// MP4 muxer with the reference's codec parameters and sample timing.
#pragma once

#include "byte_source.h"
#include "mdat_walk.h"
#include "reference.h"

#include <string>

namespace dashview::recovery {

// Refuses (Mismatch) a reference whose pictures the cut recording's first
// key picture does not decode with, such as one of another resolution.
void CheckVideoFits(ByteSource &source, const Reference &reference, const WalkResult &walk);

// Writes `out`; a failure removes the partial file and throws (Output).
// Without `replace` a file already at `out` is refused, not written over.
void WriteRebuilt(ByteSource &source, const Reference &reference, const WalkResult &walk, const std::string &out,
                  bool replace);

// Presentation time of sample `index` of `track`, in its time base.
int64_t SampleTime(const ReferenceTrack &track, int64_t index);

} // namespace dashview::recovery
