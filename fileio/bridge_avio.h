// An FFmpeg I/O context on the six file operations, so that the demuxer reads
// a recording on the card and one on the PC the same way.
#pragma once

#include "file_ops.h"

extern "C" {
#include <libavformat/avio.h>
}

namespace dashview {

// Opens `path` for reading through `ops` and wraps the handle in a read-only,
// seekable AVIOContext (size queries answered from the file status). Null
// when the file cannot be opened. Release with close_bridge_avio, which
// closes the handle too.
AVIOContext *open_bridge_avio(const char *path, const FileOps &ops, int buffer_size = 32768);

// Frees the context, its buffer and closes its handle; sets *ctx to null.
// Returns the close result (0 for a null context).
int close_bridge_avio(AVIOContext **ctx);

} // namespace dashview
