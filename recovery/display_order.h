// When each recovered picture is shown: with B-frames pictures are stored
// in decoding order, and their order on screen is in their slice headers
// (the picture order count), which FFmpeg's parser reads.
#pragma once

#include "byte_source.h"
#include "mdat_walk.h"
#include "reference.h"

#include <cstdint>
#include <vector>

namespace dashview::recovery {

// For every video sample of `walk`, in its order there, the place at which
// it is shown, counted as its decoding index is (gaps included): a picture
// that resets the count is shown at its decoding index, those after it as
// far after it as their counts say, whether or not the pictures between
// were written before the cut.
std::vector<int64_t> DisplayIndices(ByteSource &source, const Reference &reference, const WalkResult &walk);

} // namespace dashview::recovery
