// net_setup.cfg: the dashcam's network settings, 664 bytes stored as they
// are held in memory (little-endian, no header).
#pragma once

#include <cstddef>
#include <cstdint>

namespace dashview {

#pragma pack(push, 1)
struct NetworkSetup {
    char trackingIp[17];
    char trackingPort[9];
    char mediaIp[17];
    char mediaPort[9];
    char reservedNet52[33];
    char apn[33];
    char apnUserName[33];
    char apnPassword[33];
    int32_t apnAuth;  // from 0: NO AUTH, PAP, CHAP, PAP & CHAP
    int32_t wifiMode; // from 1: AP, STATION
    char reservedNet192[33];
    char apSsid[33];
    char apPassword[33];
    char stationSsid[33];
    char stationPassword[33];
    char backupIp[17];
    char backupPort[9];
    char backupPassword[33];
    char backupId[33];
    char reservedNet449[33];
    uint8_t padding482[2];
    int32_t backupDrive;
    int32_t backupEvent;
    int32_t backupPark;
    int32_t backupPhoto;
    int32_t imageCaptureCount; // from 1: 1 CUT, 2 CUTS, 3 CUTS
    int32_t eventAutoReport;   // On/Off
    char fotaIp[17];
    char fotaPort[9];
    char fotaId[33];
    char fotaPassword[33];
    int32_t reservedNet600;
    int32_t reservedNet604;
    char imei[33];
    uint8_t padding641[3];
    int32_t reportImpact; // 0 none, 1 ALERT, 2 ALERT and IMAGE
    int32_t reportMotion;
    int32_t reportGeofence;
    int32_t reportEmergency;
    int32_t sensorSensitivity; // from 1: "1" to "5"
};
#pragma pack(pop)

static_assert(sizeof(NetworkSetup) == 664);
static_assert(offsetof(NetworkSetup, apnAuth) == 184);
static_assert(offsetof(NetworkSetup, reservedNet192) == 192);
static_assert(offsetof(NetworkSetup, backupIp) == 357);
static_assert(offsetof(NetworkSetup, reservedNet449) == 449);
static_assert(offsetof(NetworkSetup, backupDrive) == 484);
static_assert(offsetof(NetworkSetup, fotaIp) == 508);
static_assert(offsetof(NetworkSetup, reservedNet600) == 600);
static_assert(offsetof(NetworkSetup, imei) == 608);
static_assert(offsetof(NetworkSetup, reportImpact) == 644);
static_assert(offsetof(NetworkSetup, sensorSensitivity) == 660);

inline constexpr const char *kApnAuths[4] = {"NO AUTH", "PAP", "CHAP", "PAP & CHAP"};

// The defaults; a text field is emptied by zeroing its first byte only.
void DefaultNetworkSetup(NetworkSetup *setup);

} // namespace dashview
