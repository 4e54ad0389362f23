/*
 * Draws the route map and the time curves straight onto the caller's painter. Both functions save
 * the painter's state, frame the given area, and either say in words that there is nothing to show
 * or scale the data to fit. Captions, the route's legend and the curves' key are drawn outside
 * that area, so the caller must keep space free around it.
 */
#include "report_charts.h"

#include "speed_bands.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dashview::evidence {
namespace {

const QColor kFrame(90, 90, 90);
const QColor kGround(244, 241, 232); // plain paper-like ground: no map tiles offline
const QColor kGrid(215, 215, 215);

void Caption(QPainter &painter, const QRectF &area, const QString &text) {
    painter.setPen(Qt::black);
    // The text sits one line height plus 2 above the area, in the painter's current font.
    painter.drawText(area.adjusted(0, -QFontMetricsF(painter.font()).height() - 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                     text);
}

void Empty(QPainter &painter, const QRectF &area, const QString &why) {
    painter.setPen(kFrame);
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, why);
}

} // namespace

void DrawRoute(QPainter &painter, const QRectF &area, const std::vector<ReportFix> &route) {
    // Needs a matching restore on each way out, the early return included.
    painter.save();
    painter.fillRect(area, kGround);
    painter.setPen(kFrame);
    painter.drawRect(area);
    Caption(painter, area, QStringLiteral("Route (GPS fixes of the range, north up)"));
    if (route.empty()) {
        Empty(painter, area, QStringLiteral("No valid GPS fix in the range"));
        painter.restore();
        return;
    }
    // An equirectangular view around the middle latitude keeps the shape of
    // a few kilometres true enough to recognise the streets.
    auto [south, north] =
        std::minmax_element(route.begin(), route.end(), [](auto &a, auto &b) { return a.latitude < b.latitude; });
    auto [west, east] =
        std::minmax_element(route.begin(), route.end(), [](auto &a, auto &b) { return a.longitude < b.longitude; });
    // A degree of longitude is shorter than one of latitude by the cosine of the latitude: at 60
    // degrees north, half as long. Both spans are then in the same unit.
    const double squeeze = std::cos((south->latitude + north->latitude) / 2 * std::numbers::pi / 180);
    // The floor avoids a division by zero when there is a single fix, or when all of them lie on
    // one meridian or parallel.
    const double spanX = std::max((east->longitude - west->longitude) * squeeze, 1e-6);
    const double spanY = std::max(north->latitude - south->latitude, 1e-6);
    const QRectF inner = area.adjusted(16, 16, -16, -16);
    // The smaller of the two scales makes both spans fit; the other direction keeps spare room,
    // shared evenly because the view is centred.
    const double scale = std::min(inner.width() / spanX, inner.height() / spanY);
    const QPointF centre = inner.center();
    const double midX = (east->longitude + west->longitude) / 2, midY = (north->latitude + south->latitude) / 2;
    const auto at = [&](const ReportFix &f) {
        // Latitude is subtracted because the painter's y grows downwards, while north must be up.
        return QPointF(centre.x() + (f.longitude - midX) * squeeze * scale, centre.y() - (f.latitude - midY) * scale);
    };
    QPen pen;
    pen.setWidthF(3);
    // The segments are separate lines, and round ends close the notches where they meet at an
    // angle.
    pen.setCapStyle(Qt::RoundCap);
    // A segment takes its colour from the speed at its later end, so the first fix's speed is not
    // shown. A single fix draws no line, only the marks below.
    for (size_t i = 1; i < route.size(); ++i) {
        const int band = SpeedBand(route[i].kmh, SpeedUnit::Kmh);
        pen.setColor(QColor(band < 0 ? kUnknownSpeedColour : kSpeedBandColours[band]));
        painter.setPen(pen);
        painter.drawLine(at(route[i - 1]), at(route[i]));
    }
    painter.setPen(Qt::black);
    painter.setBrush(QColor(46, 204, 113));
    // The start is drawn first, so on a round trip that closes exactly the end mark covers it.
    painter.drawEllipse(at(route.front()), 5, 5);
    painter.setBrush(QColor(255, 59, 48));
    painter.drawEllipse(at(route.back()), 5, 5);
    // The legend, so a colour reads as a speed without the program.
    const QFontMetricsF metrics(painter.font());
    // The legend's baseline lies below the area, far enough down for the text's ascent and a gap
    // of 4.
    QPointF legend = area.bottomLeft() + QPointF(0, metrics.ascent() + 4);
    for (const LegendEntry &e : SpeedLegend(SpeedUnit::Kmh)) {
        const QString label = e.label + QStringLiteral(" km/h");
        painter.fillRect(QRectF(legend.x(), legend.y() - 8, 14, 6), QColor(e.colour));
        painter.drawText(legend + QPointF(18, 0), label);
        // The swatch is 14 wide, the label starts at 18, and 8 more separate it from the next
        // entry.
        legend.rx() += 26 + metrics.horizontalAdvance(label);
    }
    painter.restore();
}

void DrawCurves(QPainter &painter, const QRectF &area, const QString &title, const std::vector<Curve> &curves,
                int64_t lengthMs, double low, double high) {
    painter.save();
    painter.setPen(kFrame);
    painter.drawRect(area);
    Caption(painter, area, title);
    // This pass widens the local copies of `low` and `high` to the data. A speed axis given as 0
    // to 60 with a peak of 95 becomes 0 to 95, with grid lines at 0, 23.75, 47.5, 71.25 and 95.
    bool any = false;
    for (const Curve &c : curves)
        for (const CurvePoint &p : c.points) {
            any = true;
            low = std::min(low, p.value);
            high = std::max(high, p.value);
        }
    // A length of zero would also divide by zero in x() below.
    if (!any || lengthMs <= 0) {
        Empty(painter, area, QStringLiteral("No data in the range"));
        painter.restore();
        return;
    }
    const QFontMetricsF metrics(painter.font());
    // The left margin is measured to hold a value label as wide as "-000.0", the bottom one to
    // hold the time labels.
    const QRectF plot =
        area.adjusted(metrics.horizontalAdvance(QStringLiteral("-000.0")) + 8, 6, -6, -metrics.height() - 6);
    // Nothing is clamped: a point with a time outside 0 to lengthMs would land outside the plot.
    const auto x = [&](int64_t ms) { return plot.left() + plot.width() * double(ms) / double(lengthMs); };
    // Divides by the axis height, so the caller must pass a `low` that is less than `high`.
    const auto y = [&](double v) { return plot.bottom() - plot.height() * (v - low) / (high - low); };
    painter.setFont(painter.font());
    // One loop draws both axes, a value line and a time label at each quarter.
    for (int i = 0; i <= 4; ++i) {
        const double v = low + (high - low) * i / 4;
        painter.setPen(kGrid);
        painter.drawLine(QPointF(plot.left(), y(v)), QPointF(plot.right(), y(v)));
        painter.setPen(Qt::black);
        painter.drawText(
            QRectF(area.left(), y(v) - metrics.height() / 2, plot.left() - area.left() - 4, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'f', 1));
        const int64_t ms = lengthMs * i / 4;
        const Qt::Alignment side = i == 0 ? Qt::AlignLeft : i == 4 ? Qt::AlignRight : Qt::AlignHCenter;
        // The label's box is 80 wide. It starts at the tick for the first label, ends there for
        // the last and is centred otherwise, so the outer labels do not run past the plot.
        painter.drawText(QRectF(x(ms) - (i == 0   ? 0
                                         : i == 4 ? 80
                                                  : 40),
                                plot.bottom() + 2, 80, metrics.height()),
                         side | Qt::AlignTop, QStringLiteral("%1 s").arg(double(ms) / 1000, 0, 'f', 1));
    }
    QPointF key = area.topRight() + QPointF(-6, -4);
    // The key is laid out from the right edge leftwards, so going backwards makes it read in the
    // curves' order. It also paints the first curve last, over the others.
    for (auto c = curves.rbegin(); c != curves.rend(); ++c) {
        QPen pen(c->colour);
        pen.setWidthF(1.5);
        painter.setPen(pen);
        QPainterPath path;
        // The first point only sets the start. A curve without points draws nothing but keeps its
        // name in the key.
        for (const CurvePoint &p : c->points)
            path.elementCount() == 0 ? path.moveTo(x(p.atMs), y(p.value)) : path.lineTo(x(p.atMs), y(p.value));
        painter.drawPath(path);
        key.rx() -= metrics.horizontalAdvance(c->name) + 8;
        painter.drawText(key, c->name);
    }
    painter.restore();
}

} // namespace dashview::evidence
