// One picture of every camera over a range: the channels' pictures placed by
// the layout, the car data of each moment in a band under them, channel 1's
// sound, as a single H.264 MP4. Frame-exact at both ends: each piece is
// decoded from the key frame at or before its in point, the mosaic's first
// picture shows the picture at the in point and its last the one before the
// out point. Pieces of consecutive recordings follow one another.
#pragma once

#include "file_ops.h"
#include "mosaic_layout.h"
#include "speed_bands.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dashview::evidence {

struct MosaicPiece {
    std::array<std::string, 3> paths; // by channel, as the file operations take them; empty where missing
    int64_t inMs = 0, outMs = 0;      // the part wanted, in the recording's own time
    int64_t recordingMs = 0;          // the camera's clock at the recording's start
};

struct MosaicRequest {
    const FileOps *ops = nullptr;
    std::vector<MosaicPiece> pieces;
    MosaicLayout layout = MosaicLayout::Grid;
    SpeedUnit unit = SpeedUnit::Kmh;
    int height = kMosaicHeight;
    std::string preset = "veryfast"; // libx264's
    std::string destination;         // a new file
};

struct MosaicControl {
    std::function<void(double done)> progress; // 0..1
    std::function<bool()> cancelled;           // asked before each picture
};

struct MosaicOutcome {
    std::string error; // empty when the mosaic was written
    int errorNumber = 0;
    bool cancelled = false;
    int64_t pictures = 0;
    bool sound = false; // channel 1's sound is in it
    std::vector<std::string> notes;
    bool ok() const { return error.empty(); }
};

MosaicOutcome WriteMosaicClip(const MosaicRequest &request, const MosaicControl &control = {});

} // namespace dashview::evidence
