// Reading the telemetry track of a recording and looking fixes up by position.
#pragma once

#include "file_ops.h"
#include "telemetry_record.h"
#include "text_data.h"

#include <cstdint>

namespace dashview {

// Bytes read at each chunk offset of the telemetry track.
using media::kTelemetryBlockSize;

// Reads every telemetry block of the recording at path (as ops accepts it)
// into textData, which should be empty. Non-negative on success; negative on
// failure, with the records parsed before the failure left in the arrays.
int ExtractTelemetry(const FileOps &ops, const char *path, CTextData &textData);

// The recording's length from its index (the movie's duration): 0 with
// lengthMs set, or negative as ExtractTelemetry.
int ReadRecordingLength(const FileOps &ops, const char *path, int64_t &lengthMs);

// Appends the records of one block (length = bytes actually read).
void ParseTelemetryBlock(const uint8_t *block, int length, CTextData &textData);

// The fix that belongs to a playback position, or nullptr. Assumes one fix per
// second of recording: fix i belongs to second i, and is returned only when
// valid and stamped within 500 ms of the position.
const CGPSData *LookupGpsFix(const CTextData &textData, int64_t positionMs);

} // namespace dashview
