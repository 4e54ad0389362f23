// rec_setup.cfg: the dashcam's recording settings, 148 bytes stored as
// they are held in memory (little-endian, no header).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace dashview {

#pragma pack(push, 1)
struct RecordSetup {
    int32_t qualityDriving; // from 1: LOW, MID, HIGH
    int32_t qualityParked;
    int32_t fpsDriving; // from 1: 10FPS, 20FPS, 30FPS
    int32_t fpsParked;
    int32_t videoResolution;      // from 1: LOW, MID, HIGH (no visible row)
    int32_t motionSensitivity;    // from 1: LOW, MEDIUM, HIGH
    int32_t parkingRecordingType; // from 1: INFINITE, IMPACT, MOTION+IMPACT
    int32_t parkingRecording;     // On/Off
    int32_t cutOffVoltage;        // from 1: four voltages
    int32_t cutOffTime;           // from 0: NONE, 6H, 12H, 24H, 48H
    int32_t timeLapse;            // On/Off
    int32_t impactDriving;        // from 0: OFF, LOW, MEDIUM, HIGH
    int32_t impactParked;
    int32_t sdProportion;  // from 1: DRIVING FIRST, EVENT FIRST, PARKED FIRST
    int32_t speakerVolume; // from 0: MUTE, LOW, MEDIUM, HIGH
    int32_t micVolume;
    int32_t voiceGuide;    // On/Off
    int32_t timeZone;      // from 0 into kTimeZones
    int32_t reservedRec72; // carried through
    int32_t pipDivision;   // from 1: FULL, MAIN+1SUB, MAIN+2SUB
    int32_t pipFullScreen; // from 1: CAM1, CAM2, CAM3
    int32_t ldws;          // On/Off
    int32_t stopAndGo;     // On/Off
    int32_t language;      // from 1: KOREAN, ENGLISH, CHINESE, JAPANESE
    char firmwareVersion[11];
    char model[17];
    char manufacturer[17];
    uint8_t padding[3];      // carried through
    int32_t networkFunction; // On/Off
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little, "the setting files are little-endian images of memory");
static_assert(sizeof(RecordSetup) == 148);
static_assert(offsetof(RecordSetup, timeZone) == 68);
static_assert(offsetof(RecordSetup, reservedRec72) == 72);
static_assert(offsetof(RecordSetup, language) == 92);
static_assert(offsetof(RecordSetup, firmwareVersion) == 96);
static_assert(offsetof(RecordSetup, model) == 107);
static_assert(offsetof(RecordSetup, manufacturer) == 124);
static_assert(offsetof(RecordSetup, padding) == 141);
static_assert(offsetof(RecordSetup, networkFunction) == 144);

inline constexpr int kTimeZoneCount = 40;
extern const char *const kTimeZones[kTimeZoneCount];
inline constexpr const char *kCutOffVoltages[4] = {"11.7(23.7)", "11.9(23.9)", "12.1(24.1)", "12.3(24.3)"};

// Every field to its default; reservedRec72 becomes 0, the padding stays.
void DefaultRecordSetup(RecordSetup *setup);

} // namespace dashview
