// One telemetry block (its layout: telemetry_record.h), parsed until the
// first unknown tag.
#include "telemetry.h"
#include "telemetry_record.h"

#include <cstring>
#include <vector>

namespace dashview {
namespace {

using namespace media;

uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t le_i32(const uint8_t *p) {
    return int32_t(le32(p));
}

float le_float(const uint8_t *p) {
    uint32_t bits = le32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double le_double(const uint8_t *p) {
    uint64_t bits = uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The stamp of the record at p, as milliseconds; the microseconds are
// truncated toward zero, so 999 999 adds 999.
int64_t record_time(const uint8_t *p) {
    return int64_t(le_i32(p + kStampSeconds)) * 1000 + le_i32(p + kStampMicros) / 1000;
}

// The stamp of a record of one kind; first = nothing of that kind stored yet.
// A time earlier than the base (the recorder's clock stepped back) continues
// from the last stamp by one step instead.
int32_t stamp(int64_t t, bool first, int32_t lastMs, TimeBase &base) {
    if (first) {
        base.baseMs = t;
        base.stepMs = 0;
        return 0;
    }
    if (t >= base.baseMs) {
        // Kept as 32 bits: a difference beyond that range wraps.
        int32_t ms = int32_t(uint32_t(uint64_t(t - base.baseMs)));
        if (base.stepMs == 0)
            base.stepMs = ms;
        return ms;
    }
    return int32_t(uint32_t(lastMs) + uint32_t(base.stepMs));
}

CAccData parse_acc(const uint8_t *p) {
    CAccData acc;
    acc.accX = le_float(p + kAccX);
    acc.accY = le_float(p + kAccY);
    acc.accZ = le_float(p + kAccZ);
    acc.accExtra1 = le_float(p + kAccExtra1);
    acc.accExtra2 = le_float(p + kAccExtra2);
    acc.accExtra3 = le_float(p + kAccExtra3);
    return acc;
}

CGPSData parse_gps(const uint8_t *p) {
    CGPSData gps;
    gps.status = char(p[kGpsStatus]);
    gps.latitude = le_double(p + kGpsLatitude);
    gps.longitude = le_double(p + kGpsLongitude);
    gps.auxInt = le_i32(p + kGpsAuxInt);
    gps.speed = le_float(p + kGpsSpeed);
    gps.auxFloat = le_float(p + kGpsAuxFloat);
    return gps;
}

// Stamps a record of one kind against the records of that kind before it.
template <class Record> void append_stamped(Record record, const uint8_t *p, std::vector<Record> &all, TimeBase &base) {
    record.timeMs = stamp(record_time(p), all.empty(), all.empty() ? 0 : all.back().timeMs, base);
    all.push_back(record);
}

void add_acc(const uint8_t *p, CTextData &data) {
    append_stamped(parse_acc(p), p, data.accSamples, data.accTime);
}

void add_gps(const uint8_t *p, CTextData &data) {
    append_stamped(parse_gps(p), p, data.gpsFixes, data.gpsTime);
}

} // namespace

void ParseTelemetryBlock(const uint8_t *block, int length, CTextData &textData) {
    const uint8_t *p = block;
    int r = length;
    while (r >= kRecordTagSize) {
        const RecordKind kind = TelemetryRecordKind(p);
        const int size = TelemetryRecordSize(kind);
        // A record cut short by the block's end ends it like an unknown tag.
        if (size == 0 || size > r)
            return;
        if (kind == RecordKind::Acc)
            add_acc(p, textData);
        else if (kind == RecordKind::Gps)
            add_gps(p, textData);
        p += size;
        r -= size;
    }
}

} // namespace dashview
