// Whether a channel file can be played, asked before the engine starts so
// that a slot of nothing playable ends at once with its reasons.
#pragma once

#include <file_ops.h>

#include <string>

namespace dashview::play {

// Why the file cannot be played (one line), or empty when it can: it opens
// through `ops`, FFmpeg reads it and finds a video stream in it.
std::string ChannelProblem(const std::string &path, const FileOps &ops);

} // namespace dashview::play
