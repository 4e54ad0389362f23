// Whether a recording was cut by a power loss: media data but no index.
#pragma once

#include "file_ops.h"

#include <string>

namespace dashview::recovery {

// Reads only the top-level box headers. False for a finished recording, a
// file that is no MP4, and one that cannot be read.
bool IsCutRecording(const FileOps &ops, const std::string &path);

} // namespace dashview::recovery
