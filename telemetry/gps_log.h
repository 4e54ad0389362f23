// GPS logs kept beside a recording by a camera without a receiver of its
// own, or by a phone: GPX tracks and NMEA sentences ($..RMC, $..GGA), read
// into fixes stamped in UTC. Reading never fails: what cannot be read is
// counted and left out.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <limits>
#include <vector>

namespace dashview {

struct LogFix {
    int64_t utcMs = 0;
    double latitude = 0;
    double longitude = 0;
    double speedKmh = std::numeric_limits<double>::quiet_NaN(); // NaN until known
};

struct GpsLog {
    std::vector<LogFix> fixes; // in time order, one per moment
    int skipped = 0;           // points or sentences that could not be read
};

// A GPX 1.0 or 1.1 file: its track and route points with a time. A point's
// speed is its <speed> (metres per second) or the speed Dashview writes
// (km/h); points without one get the speed between their neighbours.
GpsLog ReadGpx(const QByteArray &text);

// NMEA 0183 sentences of any talker: RMC gives the date, position and speed,
// GGA a position at a time of the last RMC's date. A sentence whose checksum
// does not match, or that is not a fix ("V", quality 0), is left out.
GpsLog ReadNmea(const QByteArray &text);

// Either, told apart by the text itself.
GpsLog ReadGpsLog(const QByteArray &text);

// Orders the fixes, keeps one per moment (one with a speed first) and gives
// every fix without a speed the speed between its neighbours.
void FinishGpsLog(GpsLog &log);

} // namespace dashview
