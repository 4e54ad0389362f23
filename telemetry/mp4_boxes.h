// Walking the MP4 boxes of a recording down to the telemetry track's chunk
// offset table (the boxes themselves: mp4_box.h). Only 32-bit box sizes are
// taken, as the dashcam writes them.
#pragma once

#include "file_ops.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dashview {

// Top-level boxes other than 'moov' that may precede it.
inline constexpr int kMaxBoxesBeforeMoov = 4;
// No recording's 'moov' comes near this; a larger size is damage.
inline constexpr uint32_t kMaxMoovPayload = 256u << 20;

// Negative results of the walk.
enum BoxError : int {
    kBoxReadError = -1,
    kBoxBadType = -2,
    kBoxTooManyBeforeMoov = -3,
    kBoxBadSize = -4,
    kBoxNoTelemetryTrack = -5,
    kBoxNoMemory = -6,
};

// Reads the payload of the top-level 'moov' box of an open file into payload.
// 0, or a negative result (a failed seek or read passes its own result on).
int ReadMoovPayload(const FileOps &ops, int handle, std::vector<uint8_t> &payload);

// Finds the 'stco' box of the third 'trak' in a 'moov' payload and returns
// the offset of every telemetry block: its entries, counted from the box size
// rather than its entry-count field, each followed by the further blocks
// its chunk holds by the track's 'stsc' and 'stsz'. 0, or a negative BoxError.
int FindTelemetryBlockOffsets(const uint8_t *moov, size_t size, std::vector<uint32_t> &offsets);

// The movie's duration from the 'mvhd' box of a 'moov' payload, in
// milliseconds: 0, or kBoxBadSize when the box is missing, cut short or
// carries a time scale of 0.
int FindMovieDurationMs(const uint8_t *moov, size_t size, int64_t &durationMs);

// Reads until size bytes arrived or the file ended: the count, or the first
// negative result of ops.read.
int ReadFully(const FileOps &ops, int handle, void *buffer, unsigned size);

} // namespace dashview
