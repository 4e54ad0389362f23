// A GPS log laid on a recording's timeline. The log counts UTC; the
// recording counts its camera's clock, which runs `offset` ahead of UTC
// (the time zone the camera was set to, plus its drift). Position p of the
// recording is therefore the log's moment utcAtStart + p, where
// utcAtStart = the recording's start by its name - offset.
#pragma once

#include "gps_log.h"
#include "text_data.h"

#include <cstdint>

namespace dashview {

// Two log fixes further apart than this are a gap (a tunnel, the phone
// asleep): the seconds between them have no fix.
inline constexpr int64_t kLogGapMs = 5000;

// Whether the log has a fix within [fromUtcMs, toUtcMs].
bool LogCovers(const GpsLog &log, int64_t fromUtcMs, int64_t toUtcMs);

// The recording's telemetry from the log: one fix a second, fix i at the
// log's moment utcAtStartMs + i s, drawn between the two log fixes around it
// (an invalid fix where the log has a gap or does not reach), as the
// recording's own receiver would have given it. The fixes' time base is
// utcAtStartMs, so GpsUtcAtStart() reads it back.
CTextData AlignGpsLog(const GpsLog &log, int64_t utcAtStartMs, int64_t lengthMs);

// The UTC moment of a recording's position 0 by its own valid fixes (fix i
// belongs to second i, and a GPS record's stamp is the receiver's UTC time);
// none without a valid fix placed in its second.
std::optional<int64_t> GpsUtcAtStart(const CTextData &telemetry);

} // namespace dashview
