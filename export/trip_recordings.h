// The recordings of the trip that holds a named recording, read from a
// source's list of channel files: what a range may run on into.
#pragma once

#include "file_ops.h"
#include "range_plan.h"

#include <string>
#include <vector>

namespace dashview::evidence {

struct TripOfName {
    std::vector<SourceRecording> recordings; // in trip order
    size_t named = 0;                        // the one asked for
};

// `paths` are the channel files as the source lists them; `name` is a key
// ("20240517_083016_NF") or any of its file names. Each recording's length
// is read from its first channel file's index. Throws std::invalid_argument
// when no recording goes by that name.
TripOfName FindTripOf(const std::vector<std::string> &paths, const FileOps &ops, const std::string &name);

} // namespace dashview::evidence
