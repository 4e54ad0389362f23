// The car data burned into the mosaic at one moment of a recording: the
// camera's date and time of day, the speed, the G sensor and the place.
#pragma once

#include "speed_bands.h"
#include "text_data.h"

#include <cstdint>
#include <string>

namespace dashview::evidence {

struct MomentText {
    std::string clock; // "2024-05-17 08:30:16   62 km/h"
    std::string data;  // "G x +0.12 y -0.03 z +0.98   37.56612 N 126.97801 E"
    bool operator==(const MomentText &) const = default;
};

// `recordingMs` is the camera's clock at the recording's start (its name,
// read as if UTC), `positionMs` the moment in the recording's own time.
// What the telemetry does not give at that moment shows as dashes.
MomentText DescribeMoment(int64_t recordingMs, int64_t positionMs, const CTextData &telemetry, SpeedUnit unit);

} // namespace dashview::evidence
