// A recording opened for export through the source's file operations, as a
// finished MP4: a cut or damaged one is refused, since its pictures cannot
// be found without its index.
#pragma once

#include "file_ops.h"

#include <string>

struct AVFormatContext;
struct AVIOContext;

namespace dashview::evidence {

// Opens `path` into `io` and `format` (the caller closes both, also after a
// failure). Empty, or why it cannot be read, with `error` its errno (0 when
// the file is there but no finished MP4). Throws std::bad_alloc.
std::string OpenFinishedMp4(const FileOps &ops, const std::string &path, AVIOContext *&io, AVFormatContext *&format,
                            int &error);

} // namespace dashview::evidence
