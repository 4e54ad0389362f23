// The telemetry of one open recording: accelerometer samples and GPS fixes.
#pragma once

#include <cstdint>
#include <vector>

namespace dashview {

class CAccData {
public:
    CAccData() = default;
    CAccData(const CAccData &) = default;
    CAccData &operator=(const CAccData &) = default;
    virtual ~CAccData() = default;

    float accX = 0;
    float accY = 0;
    float accZ = 0;
    float accExtra1 = 0;
    float accExtra2 = 0;
    float accExtra3 = 0;
    int32_t timeMs = 0; // after the first "ACC" record of the recording
};

class CGPSData {
public:
    CGPSData() = default;
    CGPSData(const CGPSData &) = default;
    CGPSData &operator=(const CGPSData &) = default;
    virtual ~CGPSData() = default;

    bool IsValid() const { return status == 'A'; }

    char status = 0; // 'A' = valid fix
    double latitude = 0;
    double longitude = 0;
    int32_t auxInt = 0;
    float speed = 0;
    float auxFloat = 0;
    int32_t timeMs = 0; // after the first "GPS" record of the recording
};

// Timing state of one kind of record during one extraction.
struct TimeBase {
    int64_t baseMs = 0; // absolute time of the first record of the kind
    int32_t stepMs = 0; // first non-zero relative time met; 0 until then
};

class CTextData {
public:
    CTextData() = default;
    CTextData(const CTextData &) = default;
    CTextData &operator=(const CTextData &) = default;
    virtual ~CTextData() = default;

    // Empties both arrays; the time bases start over with the next records.
    void Clear();

    std::vector<CAccData> accSamples;
    std::vector<CGPSData> gpsFixes;

    // Kept here because blocks are parsed one call at a time and the stamps
    // of a recording run on across blocks.
    TimeBase accTime;
    TimeBase gpsTime;
};

} // namespace dashview
