// Where a cut recording's media data begins: the top-level boxes before it
// as the muxer writes them, and the media-data box whose size was never set.
#pragma once

#include "byte_source.h"

#include <cstdint>

namespace dashview::recovery {

struct MediaData {
    uint64_t payload = 0; // first byte of the samples
    uint64_t end = 0;     // end of the file: the size field is not trusted
};

// Throws RecoveryError: Input when the file is no MP4 or already has its
// index, NothingToRecover when the cut came before the media data.
MediaData FindMediaData(ByteSource &source);

} // namespace dashview::recovery
