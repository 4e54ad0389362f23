// A recording as a power cut leaves it: the bytes the muxer had written up to
// that moment, the media-data box's size still unwritten, and no index.
#pragma once

#include <cstdint>
#include <string>

#include "recording.hpp"

namespace recgen {

// Where the cut falls: a byte of the file, or a share of the media data.
struct CutPoint {
    uint64_t byte = 0;
    double media_share = -1; // 0..1 of the media data when >= 0, else `byte` counts
};

struct CutResult {
    uint64_t size = 0;       // bytes in the cut file
    uint64_t mdat_start = 0; // offset of the media-data box header
    uint64_t mdat_end = 0;   // end of the media data in the finished recording
};

// Writes the recording `options` describes, then keeps what a power cut at
// `at` leaves of it in `path`. Throws std::runtime_error.
CutResult write_cut_recording(const std::string &path, const RecordingOptions &options, CutPoint at);

// The same from an already finished recording (`finished` is not changed).
CutResult cut_recording(const std::string &finished, const std::string &path, CutPoint at);

} // namespace recgen
