// The report's pictures of the car data, drawn with QPainter: the route on
// plain ground coloured by speed, and curves over the range's time.
#pragma once

#include "report_content.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <vector>

namespace dashview::evidence {

// The route fitted into `area` with north up and the same scale both ways,
// its start and end marked. Says so in words when there is no fix.
void DrawRoute(QPainter &painter, const QRectF &area, const std::vector<ReportFix> &route);

struct CurvePoint {
    int64_t atMs = 0;
    double value = 0;
};

struct Curve {
    QString name;
    QColor colour;
    std::vector<CurvePoint> points;
};

// The curves over [0, lengthMs] in a framed box with the value axis from
// `low` to `high` (widened to the values met), its title and unit.
void DrawCurves(QPainter &painter, const QRectF &area, const QString &title, const std::vector<Curve> &curves,
                int64_t lengthMs, double low, double high);

} // namespace dashview::evidence
