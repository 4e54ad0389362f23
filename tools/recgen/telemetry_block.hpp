// One second of telemetry as the dashcam stores it in the third track: a
// "UDT" record, five "ACC" records and one "GPS" record, packed, little-
// endian, zero-padded to the 256 bytes a reader takes per block.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>

#include "drive.hpp"

namespace recgen {

constexpr size_t kBlockBytes = 256;
constexpr size_t kUdtBytes = 7;
constexpr size_t kAccBytes = 35;
constexpr size_t kGpsBytes = 40;
constexpr int kAccPerBlock = 5;

using TelemetryBlock = std::array<uint8_t, kBlockBytes>;

// The block of second `second` of a recording that starts at wall-clock
// time `start` (seconds, as if UTC) and at `drive_time` seconds into the drive.
TelemetryBlock telemetry_block(const Drive& drive, std::time_t start, double drive_time, int second);

} // namespace recgen
