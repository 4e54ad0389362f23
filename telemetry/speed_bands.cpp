/*
 * Sorts speeds into colour bands and describes the same bands as a legend, either as entries or as
 * JSON for a page. SpeedBand and SpeedBandEdges both take their width from Step, which keeps a
 * route's colours in line with the legend's labels. The JSON is built from the entries, so the two
 * forms cannot differ.
 */
#include "speed_bands.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace dashview {
namespace {

// Every 30 km/h: town, main road, country road, motorway; every 20 mph the same.
constexpr int kBandStepKmh = 30;
constexpr int kBandStepMph = 20;

int Step(SpeedUnit unit) {
    return unit == SpeedUnit::Mph ? kBandStepMph : kBandStepKmh;
}

} // namespace

int SpeedBand(double kmh, SpeedUnit unit) {
    if (!std::isfinite(kmh) || kmh < 0)
        return -1;
    const double inUnit = SpeedInUnit(kmh, unit);
    const double band = std::floor(inUnit / Step(unit));
    // The top band is open-ended, and comparing as double keeps a huge speed from overflowing int.
    // 95 km/h gives 95 / 30, band 3; in mph it is 59.03 / 20, band 2.
    return band >= kSpeedBandCount - 1 ? kSpeedBandCount - 1 : int(band);
}

std::vector<int> SpeedBandEdges(SpeedUnit unit) {
    std::vector<int> edges;
    for (int i = 0; i < kSpeedBandCount; ++i)
        edges.push_back(i * Step(unit));
    return edges;
}

std::vector<LegendEntry> SpeedLegend(SpeedUnit unit) {
    const std::vector<int> edges = SpeedBandEdges(unit);
    std::vector<LegendEntry> legend;
    // Edges 0, 30, 60, 90, 120 give "< 30", "30-60", "60-90", "90-120" and "120+".
    for (size_t i = 0; i < edges.size(); ++i) {
        QString label;
        if (i == 0)
            label = QStringLiteral("< %1").arg(edges[1]);
        else if (i + 1 == edges.size())
            label = QStringLiteral("%1+").arg(edges[i]);
        else
            label = QStringLiteral("%1-%2").arg(edges[i]).arg(edges[i + 1]);
        legend.push_back({label, kSpeedBandColours[i]});
    }
    return legend;
}

QString SpeedLegendJson(SpeedUnit unit) {
    QJsonArray bands;
    for (const LegendEntry &e : SpeedLegend(unit))
        bands.append(QJsonObject{{QStringLiteral("label"), e.label}, {QStringLiteral("colour"), ColourName(e.colour)}});
    const QJsonObject legend{{QStringLiteral("unit"), SpeedUnitName(unit)}, {QStringLiteral("bands"), bands}};
    return QString::fromUtf8(QJsonDocument(legend).toJson(QJsonDocument::Compact));
}

QString ColourName(QRgb colour) {
    return QColor(colour).name(QColor::HexRgb);
}

} // namespace dashview
