// The telemetry the dashcam keeps in its third track: blocks of 256 bytes at
// the track's chunk offsets, each a run of packed little-endian records
// behind a three-character tag, padded with one filler byte after the last.
// One second is a "UDT" record, five "ACC" records and one "GPS" record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dashview::media {

inline constexpr int kTelemetryBlockSize = 256;
inline constexpr int kRecordTagSize = 3;

// The layouts, for their sizes and offsets only: the bytes are read and
// written field by field, little-endian whatever the machine.
#pragma pack(push, 1)
struct UdtRecord {
    char tag[3];
    int32_t seconds; // the recorder's clock; readers skip it
};

// ACC and GPS records open with the moment they were taken.
struct StampedRecord {
    char tag[3];
    int32_t seconds;
    int32_t micros;
};

struct AccRecord {
    StampedRecord stamp;
    float x, y, z;
    float extra1, extra2, extra3; // the generator writes a gyroscope's axes here
};

struct GpsRecord {
    StampedRecord stamp;
    char status; // 'A' for a valid fix
    double latitude, longitude;
    int32_t auxInt; // the generator writes the satellites in view here
    float speedKmh;
    float auxFloat; // and the heading here
};
#pragma pack(pop)

inline constexpr int kUdtRecordSize = sizeof(UdtRecord);
inline constexpr int kAccRecordSize = sizeof(AccRecord);
inline constexpr int kGpsRecordSize = sizeof(GpsRecord);
static_assert(kUdtRecordSize == 7 && kAccRecordSize == 35 && kGpsRecordSize == 40);

inline constexpr int kStampSeconds = offsetof(StampedRecord, seconds);
inline constexpr int kStampMicros = offsetof(StampedRecord, micros);
static_assert(kStampSeconds == 3 && kStampMicros == 7 && sizeof(StampedRecord) == 11);

inline constexpr int kAccX = offsetof(AccRecord, x);
inline constexpr int kAccY = offsetof(AccRecord, y);
inline constexpr int kAccZ = offsetof(AccRecord, z);
inline constexpr int kAccExtra1 = offsetof(AccRecord, extra1);
inline constexpr int kAccExtra2 = offsetof(AccRecord, extra2);
inline constexpr int kAccExtra3 = offsetof(AccRecord, extra3);
static_assert(kAccX == 11 && kAccY == 15 && kAccZ == 19 && kAccExtra1 == 23 && kAccExtra2 == 27 && kAccExtra3 == 31);

inline constexpr int kGpsStatus = offsetof(GpsRecord, status);
inline constexpr int kGpsLatitude = offsetof(GpsRecord, latitude);
inline constexpr int kGpsLongitude = offsetof(GpsRecord, longitude);
inline constexpr int kGpsAuxInt = offsetof(GpsRecord, auxInt);
inline constexpr int kGpsSpeed = offsetof(GpsRecord, speedKmh);
inline constexpr int kGpsAuxFloat = offsetof(GpsRecord, auxFloat);
static_assert(kGpsStatus == 11 && kGpsLatitude == 12 && kGpsLongitude == 20 && kGpsAuxInt == 28 && kGpsSpeed == 32 &&
              kGpsAuxFloat == 36);

inline constexpr int kAccPerSecond = 5;
static_assert(kUdtRecordSize + kAccPerSecond * kAccRecordSize + kGpsRecordSize <= kTelemetryBlockSize);

enum class RecordKind { Unknown, Udt, Acc, Gps };

// The kind of the record whose tag is at p (three bytes): Unknown for a tag
// the dashcam does not write.
RecordKind TelemetryRecordKind(const uint8_t *p);

// Its size in bytes, tag included; 0 for Unknown.
constexpr int TelemetryRecordSize(RecordKind kind) {
    switch (kind) {
    case RecordKind::Udt:
        return kUdtRecordSize;
    case RecordKind::Acc:
        return kAccRecordSize;
    case RecordKind::Gps:
        return kGpsRecordSize;
    default:
        return 0;
    }
}

} // namespace dashview::media
