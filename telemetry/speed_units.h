// Speeds in the user's unit. The receiver and the files (CSV, GPX) keep
// km/h and metres per second; only what the user reads is converted.
#pragma once

#include <QString>

#include <optional>

namespace dashview {

enum class SpeedUnit { Kmh, Mph };

inline constexpr double kKmhPerMph = 1.609344;

// "km/h" or "mph".
QString SpeedUnitName(SpeedUnit unit);
// "km/h", "kmh", "mph" in any letter case; none for anything else.
std::optional<SpeedUnit> ParseSpeedUnit(const QString &text);

// A speed given in km/h, in the unit.
double SpeedInUnit(double kmh, SpeedUnit unit);

// What the three-digit readout shows: truncated toward zero in the unit,
// none for a speed it cannot show (not a number, negative, 1000 or more).
std::optional<int> ReadoutSpeed(double kmh, SpeedUnit unit);

// "60 km/h", "37 mph": rounded to the nearest whole number; empty for a
// speed that is not a number or negative.
QString SpeedText(double kmh, SpeedUnit unit);

} // namespace dashview
