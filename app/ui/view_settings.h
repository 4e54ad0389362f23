// How the window shows speeds and GPS times, kept in Player.ini beside the
// language: [PLAYER] SpeedUnit=km/h|mph and GpsTimeZone=UTC|System|+09:00.
// A missing or unreadable value gives km/h and UTC.
#pragma once

#include "speed_units.h"
#include "true_time.h"

#include <QString>

namespace dashview {

SpeedUnit ReadSpeedUnit(const QString &iniPath);
GpsZone ReadGpsZone(const QString &iniPath);
// False when the file could not be written.
bool WriteSpeedUnit(const QString &iniPath, SpeedUnit unit);
bool WriteGpsZone(const QString &iniPath, const GpsZone &zone);

} // namespace dashview
