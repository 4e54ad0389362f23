#include "sample_probe.h"
#include "telemetry_record.h"

#include <cstring>

namespace dashview::recovery {
namespace {

int32_t le32(const uint8_t *p) {
    return int32_t(uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
}

bool plausible_stamp(const uint8_t *record, int32_t &seconds) {
    int32_t s = le32(record + media::kStampSeconds), micros = le32(record + media::kStampMicros);
    if (s <= 0 || micros < 0 || micros >= 1000000)
        return false;
    if (seconds && (s < seconds - 2 || s > seconds + 2))
        return false; // the records of one block belong to one moment
    if (!seconds)
        seconds = s;
    return true;
}

} // namespace

bool TelemetryCouldStart(const uint8_t *data, size_t available) {
    if (available >= size_t(media::kRecordTagSize))
        return media::TelemetryRecordKind(data) != media::RecordKind::Unknown;
    for (const char *tag : {"UDT", "ACC", "GPS"})
        if (!std::memcmp(data, tag, available))
            return true;
    return false;
}

// The block is whole when the file holds all of it; it is the camera's when
// it opens with a tag, holds at least one stamped record and nothing but
// one filler byte, repeated, follows its last record.
Probe ProbeTelemetry(const uint8_t *data, size_t available, size_t size, int32_t &seconds) {
    seconds = 0;
    if (!TelemetryCouldStart(data, available))
        return Probe::Invalid;
    if (available < size)
        return Probe::Incomplete;
    size_t at = 0;
    int stamped = 0;
    while (size - at >= size_t(media::kRecordTagSize)) {
        const media::RecordKind kind = media::TelemetryRecordKind(data + at);
        const size_t n = size_t(media::TelemetryRecordSize(kind));
        if (!n || size - at < n)
            break;
        if (kind != media::RecordKind::Udt) {
            if (!plausible_stamp(data + at, seconds))
                return Probe::Invalid;
            ++stamped;
        }
        at += n;
    }
    if (!stamped)
        return Probe::Invalid;
    for (size_t i = at; i < size; ++i)
        if (data[i] != data[at])
            return Probe::Invalid;
    return Probe::Whole;
}

} // namespace dashview::recovery
