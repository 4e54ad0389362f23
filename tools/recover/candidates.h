// The recordings beside a cut one, on the PC or on the card, among which
// dashview-recover picks its reference.
#pragma once

#include <string>
#include <vector>

namespace recover_tool {

// Paths of the .mp4 files in the cut recording's folder and in its sibling
// recording folders (DRIVING, EVENT, PARKED), spelt like `cut`.
std::vector<std::string> NearbyRecordings(const std::string &cut);

} // namespace recover_tool
