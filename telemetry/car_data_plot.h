// The arithmetic of the car-data view: where the accelerometer curves and
// the position line go on the 592 x 60 graph, and which speed digits a
// playback position shows. No widgets here, so it can be checked alone.
#pragma once

#include "speed_units.h"
#include "text_data.h"

#include <QColor>
#include <QImage>
#include <QPoint>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace dashview {

inline constexpr int kGraphWidth = 592;
inline constexpr int kGraphHeight = 60;
inline constexpr QRgb kGraphTransparent = qRgb(0, 255, 0); // shows the view behind
inline constexpr QRgb kCurveColours[3] = {qRgb(30, 255, 0), qRgb(255, 252, 0), qRgb(255, 0, 0)};
inline constexpr QRgb kPositionLineColour = qRgb(255, 138, 72);

// The three polylines (X, Y, Z), each starting at (0, 30). Samples stamped
// after the duration, or whose value lies beyond +-2 g, are left out of that
// curve only.
std::array<std::vector<QPoint>, 3> GraphCurves(const std::vector<CAccData> &samples, int32_t durationMs);

// Column of the position line, at most 590; none without a duration.
std::optional<int> PositionLineX(int64_t positionMs, int32_t durationMs);

// The graph for a position: the curves and the position line drawn on a
// copy of `background`, pure green made transparent. A null image when
// nothing is drawn (no duration, or the position lies past it).
QImage RenderGraph(const QImage &background, const CTextData *telemetry, int32_t durationMs, int64_t positionMs);

// The same in two steps, so a view draws the curves once per recording or
// trip (an hour's samples take a while) and only the line at each position:
// the curves on a copy of `background`, then the graph over them.
QImage RenderCurves(const QImage &background, const CTextData *telemetry, int32_t durationMs);
QImage RenderGraphOver(const QImage &curves, const CTextData *telemetry, int32_t durationMs, int64_t positionMs);

// What the speed readout keeps from one position report to the next, for
// one recording; a new recording starts with a new one.
struct SpeedState {
    std::optional<int> shownSpeed; // none before the recording's first valid fix
    int64_t lastIndex = -1;
};

// Steps the readout for a position. A valid fix with a speed three digits
// can show in the unit (0 to 999) becomes the shown speed; any other fix
// keeps it.
// Returns the speed whose digits must be drawn now, or nothing (full
// screen, no speed yet, or the same second as last time).
std::optional<int> NextSpeed(SpeedState &state, const CTextData *telemetry, int64_t positionMs, bool fullScreen,
                             SpeedUnit unit = SpeedUnit::Kmh);

// Hundreds, tens and units, leading zeros included.
std::array<int, 3> SpeedDigits(int speed);

} // namespace dashview
