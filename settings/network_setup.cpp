/*
 * Fills a caller's NetworkSetup with default values, emptying the text fields and setting the
 * numbers directly.
 */
#include "network_setup.h"

#include <initializer_list>

namespace dashview {

void DefaultNetworkSetup(NetworkSetup *s) {
    // The bytes after the first one and the two padding arrays keep their old content, so a caller
    // who needs them zero must clear the struct beforehand.
    for (char *text : {s->trackingIp,      s->trackingPort,  s->mediaIp,
                       s->mediaPort,       s->reservedNet52, s->apn,
                       s->apnUserName,     s->apnPassword,   s->reservedNet192,
                       s->apSsid,          s->apPassword,    s->stationSsid,
                       s->stationPassword, s->backupIp,      s->backupPort,
                       s->backupPassword,  s->backupId,      s->reservedNet449,
                       s->fotaIp,          s->fotaPort,      s->fotaId,
                       s->fotaPassword,    s->imei})
        text[0] = 0;
    s->apnAuth = 0;
    s->wifiMode = 1;
    s->backupDrive = 0;
    s->backupEvent = 1;
    s->backupPark = 0;
    s->backupPhoto = 0;
    s->imageCaptureCount = 2;
    s->eventAutoReport = 1;
    s->reservedNet600 = 1;
    s->reservedNet604 = 0;
    s->reportImpact = 1;
    s->reportMotion = 1;
    // Level 2 means alert with image, while impact and motion above start with the alert alone.
    s->reportGeofence = 2;
    s->reportEmergency = 2;
    s->sensorSensitivity = 1;
}

} // namespace dashview
