/*
 * Draws the acceleration graph of a recording and picks the speed to show for a playback position.
 * Drawing has two stages: RenderCurves paints the three curves, which do not depend on the
 * position, and RenderGraphOver adds the position line to a copy and clears the transparent
 * colour. A caller can therefore keep the curves and repeat only the second stage as playback
 * moves. The speed readout works apart from this and carries its state from call to call.
 */
#include "car_data_plot.h"

#include "telemetry.h"

#include <QPainter>

#include <cmath>

namespace dashview {

namespace {

constexpr double kClipG = 2.0;
constexpr int kCentreY = 30;
constexpr double kPixelsPerG = 15.0;
constexpr int kLastColumn = 590;

// Pixels per millisecond; the duration must not be 0. At 60000 ms, a stamp of 30000 falls at
// 295.5, which is drawn in column 295.
double Scale(int32_t durationMs) {
    return 591.0 / durationMs;
}

float Axis(const CAccData &s, int axis) {
    return axis == 0 ? s.accX : axis == 1 ? s.accY : s.accZ;
}

} // namespace

// Gives one curve per axis, in the order x, y, z, with points in the order of the samples. A
// sample with one axis out of range is left out of that curve only.
std::array<std::vector<QPoint>, 3> GraphCurves(const std::vector<CAccData> &samples, int32_t durationMs) {
    std::array<std::vector<QPoint>, 3> curves;
    if (durationMs <= 0)
        return curves;
    const double scale = Scale(durationMs);
    for (int axis = 0; axis < 3; ++axis) {
        auto &curve = curves[size_t(axis)];
        curve.reserve(samples.size() + 1);
        // Each curve starts at the left edge on the centre line, so it has a point even when all
        // its samples are skipped.
        curve.emplace_back(0, kCentreY);
        for (const CAccData &s : samples) {
            // The range test below is written as a negated "within", because a NaN fails every
            // comparison and is skipped that way too.
            const float v = Axis(s, axis);
            // A negative stamp read as unsigned is far past any duration.
            if (uint32_t(s.timeMs) > uint32_t(durationMs) || !(std::fabs(v) <= kClipG))
                continue;
            // y grows downwards, so positive values go up: 1 g lands on row 15, and -2 g on row
            // 60.
            curve.emplace_back(int(s.timeMs * scale), int(kCentreY - v * kPixelsPerG));
        }
    }
    return curves;
}

std::optional<int> PositionLineX(int64_t positionMs, int32_t durationMs) {
    if (durationMs <= 0 || positionMs < 0)
        return std::nullopt;
    const double x = double(positionMs) * Scale(durationMs);
    // At the very end the product reaches 591, so the line is held at column 590.
    return x >= kLastColumn ? kLastColumn : int(x);
}

QImage RenderCurves(const QImage &background, const CTextData *telemetry, int32_t durationMs) {
    QImage curves = background.convertToFormat(QImage::Format_RGB32);
    if (telemetry && !telemetry->accSamples.empty() && durationMs > 0) {
        QPainter painter(&curves);
        const auto lines = GraphCurves(telemetry->accSamples, durationMs);
        for (size_t axis = 0; axis < 3; ++axis) {
            // A pen of width 0 is cosmetic in Qt: one pixel wide under any scaling.
            painter.setPen(QPen(QColor(kCurveColours[axis]), 0));
            painter.drawPolyline(lines[axis].data(), int(lines[axis].size()));
        }
    }
    return curves;
}

QImage RenderGraphOver(const QImage &curves, const CTextData *telemetry, int32_t durationMs, int64_t positionMs) {
    if (durationMs == 0 || durationMs < positionMs)
        return {};
    // Painting on this image leaves the caller's `curves` unchanged, as QImage detaches shared
    // data before it is drawn on.
    QImage graph = curves.convertToFormat(QImage::Format_RGB32);
    if (telemetry && !telemetry->accSamples.empty()) {
        if (const auto x = PositionLineX(positionMs, durationMs)) {
            QPainter painter(&graph);
            painter.setPen(QPen(QColor(kPositionLineColour), 0));
            painter.drawLine(*x, 0, *x, kGraphHeight);
        }
    }
    // Pure green lets the view's own background through; the green curve is
    // a different green and stays.
    QImage out = graph.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xffffff) == (kGraphTransparent & 0xffffff))
                line[x] = 0;
    }
    return out;
}

QImage RenderGraph(const QImage &background, const CTextData *telemetry, int32_t durationMs, int64_t positionMs) {
    // The same test as in RenderGraphOver, made early to save drawing curves that would not be
    // shown.
    if (durationMs == 0 || durationMs < positionMs)
        return {};
    return RenderGraphOver(RenderCurves(background, telemetry, durationMs), telemetry, durationMs, positionMs);
}

// Gives a speed only when the display should change, and nullopt to leave it alone. A second
// without a usable speed repeats the last one kept in `state`.
std::optional<int> NextSpeed(SpeedState &state, const CTextData *telemetry, int64_t positionMs, bool fullScreen,
                             SpeedUnit unit) {
    if (fullScreen || !telemetry || telemetry->gpsFixes.empty())
        return std::nullopt;
    // The fixes are counted one per second here: position 2500 belongs to index 2. Positions past
    // the last fix give nothing.
    const int64_t i = positionMs / 1000;
    if (i < 0 || i >= int64_t(telemetry->gpsFixes.size()))
        return std::nullopt;
    // A speed no int holds (damaged record) counts as no speed at all; three
    // digits show neither a negative speed nor one above 999.
    if (const CGPSData *fix = LookupGpsFix(*telemetry, positionMs))
        if (const std::optional<int> speed = ReadoutSpeed(fix->speed, unit))
            state.shownSpeed = *speed;
    if (!state.shownSpeed || i == state.lastIndex)
        return std::nullopt;
    // Set only when a speed is returned, so a second that had none to show can still report one on
    // a later call.
    state.lastIndex = i;
    return state.shownSpeed;
}

std::array<int, 3> SpeedDigits(int speed) {
    // Expects 0 to 999, and gives leading zeros: 87 becomes 0, 8, 7.
    return {speed / 100, speed % 100 / 10, speed % 10};
}

} // namespace dashview
