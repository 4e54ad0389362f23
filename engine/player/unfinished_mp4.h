// Recognises the MP4 file a recorder leaves when its power is cut: the
// pictures are written, the index that would come after them is not.
#pragma once

#include "file_ops.h"

namespace dashview {

// Whether the file, read through `ops`, is an MP4 whose top-level boxes
// begin with a file type and hold media data but no movie index. False when
// it cannot be read or is not such a file.
bool IsUnfinishedMp4(const char *path, const FileOps &ops);

} // namespace dashview
