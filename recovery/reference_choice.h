// Which finished recording serves as the reference for a cut one.
#pragma once

#include "file_ops.h"

#include <string>
#include <vector>

namespace dashview::recovery {

// The recording among `candidates` (paths of the same source) that has the
// cut recording's channel, is finished, and is nearest to it: in its folder
// first, then nearest in time. "" when none is.
std::string ChooseReference(const FileOps &ops, const std::string &cut, const std::vector<std::string> &candidates);

} // namespace dashview::recovery
