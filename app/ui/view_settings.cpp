/*
 * Keeps the speed unit and GPS zone as text in an ini file: reading parses the text and falls back
 * to a default when it is missing or does not parse, writing stores the setting's name.
 */
#include "view_settings.h"

#include <QSettings>

namespace dashview {
namespace {

const QString kSpeedUnitKey = QStringLiteral("PLAYER/SpeedUnit");
const QString kGpsZoneKey = QStringLiteral("PLAYER/GpsTimeZone");

QString ReadText(const QString &iniPath, const QString &key) {
    const QSettings ini(iniPath, QSettings::IniFormat);
    return ini.value(key).toString();
}

bool WriteText(const QString &iniPath, const QString &key, const QString &value) {
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.setValue(key, value);
    // setValue changes only the copy in memory; sync writes the file, so the status is asked after
    // it to catch a failed write.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace

SpeedUnit ReadSpeedUnit(const QString &iniPath) {
    return ParseSpeedUnit(ReadText(iniPath, kSpeedUnitKey)).value_or(SpeedUnit::Kmh);
}

GpsZone ReadGpsZone(const QString &iniPath) {
    return ParseGpsZone(ReadText(iniPath, kGpsZoneKey)).value_or(GpsZone{});
}

bool WriteSpeedUnit(const QString &iniPath, SpeedUnit unit) {
    return WriteText(iniPath, kSpeedUnitKey, SpeedUnitName(unit));
}

bool WriteGpsZone(const QString &iniPath, const GpsZone &zone) {
    return WriteText(iniPath, kGpsZoneKey, GpsZoneSetting(zone));
}

} // namespace dashview
