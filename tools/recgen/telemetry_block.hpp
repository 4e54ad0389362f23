// One second of telemetry as the dashcam stores it in the third track
// (telemetry_record.h), zero-padded to the 256 bytes a reader takes per block.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>

#include "drive.hpp"
#include "telemetry_record.h"

namespace recgen {

constexpr size_t kBlockBytes = dashview::media::kTelemetryBlockSize;
constexpr int kAccPerBlock = dashview::media::kAccPerSecond;

using TelemetryBlock = std::array<uint8_t, kBlockBytes>;

// The block of second `second` of a recording that starts at wall-clock
// time `start` (seconds, as if UTC) and at `drive_time` seconds into the drive.
TelemetryBlock telemetry_block(const Drive &drive, std::time_t start, double drive_time, int second);

} // namespace recgen
