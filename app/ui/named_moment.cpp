/*
 * Thin wrappers over the recording name rules, sparing callers the optional and the path split.
 */
#include "named_moment.h"

#include "recording_name.h"

namespace dashview {

int64_t NamedStartMs(const std::string &nameOrKey) {
    return RecordingStartMs(nameOrKey).value_or(0);
}

std::string KeyOfPath(const std::string &path) {
    return std::string(FileNameOf(path).substr(0, kKeyLength));
}

} // namespace dashview
