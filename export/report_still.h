// The picture a channel shows at a moment of its recording, decoded through
// the source's file operations, for the printable report.
#pragma once

#include "file_ops.h"

#include <QImage>

#include <cstdint>
#include <string>

namespace dashview::evidence {

// The first picture shown at or after `atMs` (the last one when the
// recording ends first), scaled to at most `maxWidth` pixels wide. A null
// image, with `error` set, when the recording cannot be read or decoded.
QImage DecodeStill(const FileOps &ops, const std::string &path, int64_t atMs, int maxWidth, std::string *error);

} // namespace dashview::evidence
