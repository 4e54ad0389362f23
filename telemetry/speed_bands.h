// The colours of a route by speed, and the legend that names them. The bands
// are round numbers in the user's unit (km/h unless the user reads mph), so
// the legend reads "30-60 km/h" rather than "18.6-37.3 mph".
#pragma once

#include "speed_units.h"

#include <QRgb>
#include <QString>

#include <optional>
#include <vector>

namespace dashview {

inline constexpr int kSpeedBandCount = 5;
// Slow to fast: blue, green, yellow, orange, red.
inline constexpr QRgb kSpeedBandColours[kSpeedBandCount] = {qRgb(77, 148, 255), qRgb(46, 204, 113), qRgb(241, 196, 15),
                                                            qRgb(255, 140, 26), qRgb(255, 59, 48)};
// A fix whose speed the receiver did not give (negative, not a number).
inline constexpr QRgb kUnknownSpeedColour = qRgb(150, 150, 150);

// The band a speed (in km/h, as the receiver gives it) falls in, 0 to
// kSpeedBandCount - 1; -1 for an unknown speed. A speed on a band's edge
// belongs to the band above it.
int SpeedBand(double kmh, SpeedUnit unit);

// The lower edges of the bands, in the unit: the first is 0.
std::vector<int> SpeedBandEdges(SpeedUnit unit);

struct LegendEntry {
    QString label; // "< 30", "30-60", ..., "120+"
    QRgb colour;
};
std::vector<LegendEntry> SpeedLegend(SpeedUnit unit);

// {"unit": "km/h", "bands": [{"label": ..., "colour": "#rrggbb"}, ...]}
QString SpeedLegendJson(SpeedUnit unit);

QString ColourName(QRgb colour); // "#rrggbb"

} // namespace dashview
