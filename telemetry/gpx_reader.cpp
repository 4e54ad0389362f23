// GPX points, with the XML reader Qt already brings.
#include "gps_log.h"

#include <QDateTime>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <cmath>
#include <optional>

namespace dashview {
namespace {

// Where Dashview's own GPX keeps a fix's speed, in km/h (telemetry_export).
const QString kDashviewNamespace = QStringLiteral("urn:dashview:telemetry:1");
constexpr double kKmhPerMetrePerSecond = 3.6;

std::optional<int64_t> UtcMs(const QString &text) {
    QDateTime at = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    // GPX times are UTC; one written without a zone is taken as such.
    if (at.timeSpec() == Qt::LocalTime)
        at.setTimeZone(QTimeZone::utc());
    return at.toMSecsSinceEpoch();
}

bool IsPoint(QStringView name) {
    return name == u"trkpt" || name == u"rtept";
}

// The rest of one point, after its start tag; false when it is not usable.
bool ReadPoint(QXmlStreamReader &xml, LogFix &fix) {
    bool ok = false, okLon = false;
    fix.latitude = xml.attributes().value(QStringLiteral("lat")).toDouble(&ok);
    fix.longitude = xml.attributes().value(QStringLiteral("lon")).toDouble(&okLon);
    ok = ok && okLon && std::abs(fix.latitude) <= 90 && std::abs(fix.longitude) <= 180;
    std::optional<int64_t> time;
    // Extensions are walked into: a speed may sit inside them.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && IsPoint(xml.name()))
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"time") {
            time = UtcMs(xml.readElementText());
        } else if (xml.name() == u"speed") {
            const bool kmh = xml.namespaceUri() == kDashviewNamespace;
            bool okSpeed = false;
            const double speed = xml.readElementText().toDouble(&okSpeed);
            if (okSpeed && std::isfinite(speed) && speed >= 0)
                fix.speedKmh = kmh ? speed : speed * kKmhPerMetrePerSecond;
        }
    }
    if (!time)
        return false;
    fix.utcMs = *time;
    return ok;
}

} // namespace

GpsLog ReadGpx(const QByteArray &text) {
    GpsLog log;
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || !IsPoint(xml.name()))
            continue;
        LogFix fix;
        if (ReadPoint(xml, fix))
            log.fixes.push_back(fix);
        else
            ++log.skipped;
    }
    FinishGpsLog(log);
    return log;
}

} // namespace dashview
