// The recordings beside a cut one, on the PC or on the card, among which
// dashview-recover picks its reference.
#pragma once

#include "recording_source.h"

#include <string>
#include <vector>

namespace recover_tool {

// Paths of the .mp4 files in the cut recording's folder and in its sibling
// recording folders (DRIVING, EVENT, PARKED), spelt like `cut`; on the card
// of `source` when `cut` lies on it.
std::vector<std::string> NearbyRecordings(const dashview::RecordingSource &source, const std::string &cut);

} // namespace recover_tool
