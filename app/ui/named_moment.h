// What a recording's file name tells of its moment, for the window's files
// that cannot see the catalogue's name rules beside the engine's headers
// (both name a channel count).
#pragma once

#include <cstdint>
#include <string>

namespace dashview {

// The camera's clock at the recording's start (as if UTC); 0 when the name
// tells no time.
int64_t NamedStartMs(const std::string &nameOrKey);

// The time-slot key of a channel file's path ("20240517_083000_NF").
std::string KeyOfPath(const std::string &path);

} // namespace dashview
