/*
 * Converts km/h to the user's unit and formats it, either as a bare whole number for the readout
 * or as text with the unit's name.
 */
#include "speed_units.h"

#include <cmath>

namespace dashview {

QString SpeedUnitName(SpeedUnit unit) {
    return unit == SpeedUnit::Mph ? QStringLiteral("mph") : QStringLiteral("km/h");
}

std::optional<SpeedUnit> ParseSpeedUnit(const QString &text) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("km/h") || t == QLatin1String("kmh"))
        return SpeedUnit::Kmh;
    if (t == QLatin1String("mph"))
        return SpeedUnit::Mph;
    return std::nullopt;
}

double SpeedInUnit(double kmh, SpeedUnit unit) {
    return unit == SpeedUnit::Mph ? kmh / kKmhPerMph : kmh;
}

std::optional<int> ReadoutSpeed(double kmh, SpeedUnit unit) {
    // The limits apply after conversion: 1200 km/h is too large for the readout, but as 745 mph it
    // fits.
    const double speed = SpeedInUnit(kmh, unit);
    // -0.5 km/h is a receiver's noise around a standstill, shown as 0.
    if (!std::isfinite(speed) || speed <= -1.0 || speed >= 1000.0)
        return std::nullopt;
    return int(speed);
}

QString SpeedText(double kmh, SpeedUnit unit) {
    if (!std::isfinite(kmh) || kmh < 0)
        return {};
    // Rounds where ReadoutSpeed truncates: 59.6 km/h is "60 km/h" here and 59 there.
    return QStringLiteral("%1 %2").arg(SpeedInUnit(kmh, unit), 0, 'f', 0).arg(SpeedUnitName(unit));
}

} // namespace dashview
