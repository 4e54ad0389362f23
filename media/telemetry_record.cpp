/*
 * Tells telemetry records apart by comparing their first three bytes, with no terminating zero
 * expected, to the known tags in turn.
 */
#include "telemetry_record.h"

#include <cstring>

namespace dashview::media {

RecordKind TelemetryRecordKind(const uint8_t *p) {
    if (!std::memcmp(p, "UDT", kRecordTagSize))
        return RecordKind::Udt;
    if (!std::memcmp(p, "ACC", kRecordTagSize))
        return RecordKind::Acc;
    if (!std::memcmp(p, "GPS", kRecordTagSize))
        return RecordKind::Gps;
    return RecordKind::Unknown;
}

} // namespace dashview::media
