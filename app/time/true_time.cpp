/*
 * Turns camera and GPS moments into text. TrueTimeText moves the GPS moment into the chosen zone
 * through ZoneOffsetMs, writes both clocks as times of day and hands their difference to
 * ClockOffsetText. Moments are in milliseconds, so zone offsets are scaled up before they are
 * added. GpsZoneSetting and ParseGpsZone form a pair that writes a zone as text and reads it back.
 */
#include "true_time.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <cstdlib>

namespace dashview {
namespace {

// Names count the camera's own clock; it is kept as if UTC so daylight
// saving stays out of the arithmetic.
QString HourMinuteSecond(int64_t clockMs) {
    return QDateTime::fromMSecsSinceEpoch(clockMs, QTimeZone::utc()).toString(QStringLiteral("HH:mm:ss"));
}

// "+9", "-3:30", "+0:00:02" (seconds only when there are any).
QString SignedHours(int64_t seconds, bool withSeconds) {
    // The sign is taken apart first, so the divisions below work on a positive number: -12600
    // becomes '-' and 12600, which reads "-3:30".
    const QChar sign = seconds < 0 ? u'-' : u'+';
    const int64_t s = std::llabs(seconds);
    QString text = sign + QString::number(s / 3600);
    if (withSeconds)
        return text +
               QStringLiteral(":%1:%2").arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    if (s % 3600 != 0)
        text += QStringLiteral(":%1").arg(s / 60 % 60, 2, 10, QLatin1Char('0'));
    return text;
}

} // namespace

int64_t ZoneOffsetMs(const GpsZone &zone, int64_t utcMs) {
    switch (zone.kind) {
    case GpsZone::Kind::Utc:
        return 0;
    case GpsZone::Kind::Fixed:
        return int64_t(zone.offsetMinutes) * 60000;
    case GpsZone::Kind::System:
        break;
    }
    // The offset is asked for the given moment, not for now, so a recording made in summer keeps
    // its summer offset in winter.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(utcMs, QTimeZone::utc());
    return int64_t(QTimeZone::systemTimeZone().offsetFromUtc(at)) * 1000;
}

QString ZoneLabel(const GpsZone &zone, int64_t utcMs) {
    const int64_t offset = ZoneOffsetMs(zone, utcMs) / 1000;
    // Only the offset counts: a Fixed or System zone that stands at 0 reads plain "UTC" too.
    return offset == 0 ? QStringLiteral("UTC") : QStringLiteral("UTC") + SignedHours(offset, false);
}

QString GpsZoneSetting(const GpsZone &zone) {
    switch (zone.kind) {
    case GpsZone::Kind::Utc:
        return QStringLiteral("UTC");
    case GpsZone::Kind::System:
        return QStringLiteral("System");
    case GpsZone::Kind::Fixed:
        break;
    }
    const int m = std::abs(zone.offsetMinutes);
    return QStringLiteral("%1%2:%3")
        .arg(QChar(zone.offsetMinutes < 0 ? u'-' : u'+'))
        .arg(m / 60, 2, 10, QLatin1Char('0'))
        .arg(m % 60, 2, 10, QLatin1Char('0'));
}

std::optional<GpsZone> ParseGpsZone(const QString &text) {
    const QString t = text.trimmed().toUpper();
    if (t == QLatin1String("UTC"))
        return GpsZone{};
    if (t == QLatin1String("SYSTEM"))
        return GpsZone{GpsZone::Kind::System, 0};
    // The text is already upper case, so one spelling of UTC is enough here. Minutes need two
    // digits: "+5:45" matches, "+5:4" does not.
    static const QRegularExpression offset(QStringLiteral("^(?:UTC)?([+-])(\\d{1,2})(?::(\\d{2}))?$"));
    const QRegularExpressionMatch m = offset.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const int minutesPart = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    const int minutes = m.captured(2).toInt() * 60 + minutesPart;
    // The limit itself is allowed: "+14:00" gives 840 and passes, "+14:01" gives 841 and fails.
    if (minutesPart >= 60 || minutes > kMaxZoneMinutes)
        return std::nullopt;
    return GpsZone{GpsZone::Kind::Fixed, m.captured(1) == QLatin1String("-") ? -minutes : minutes};
}

std::optional<int64_t> CameraClockAt(int64_t namedStartMs, int64_t recordingStartMs, int64_t positionMs) {
    if (namedStartMs == 0 || recordingStartMs < 0)
        return std::nullopt;
    // A report from just before the recording's first picture counts as it.
    return namedStartMs + std::max<int64_t>(0, positionMs - recordingStartMs);
}

QString ClockOffsetText(int64_t ms) {
    // Rounded before the sign is chosen, so -400 ms becomes 0 and reads "+0:00:00", never a
    // negative zero.
    const int64_t seconds = std::llround(double(ms) / 1000);
    return SignedHours(seconds, true);
}

QString TrueTimeText(int64_t cameraMs, std::optional<int64_t> gpsUtcMs, const GpsZone &zone) {
    const QString camera = HourMinuteSecond(cameraMs);
    if (!gpsUtcMs)
        return camera;
    const int64_t shownGps = *gpsUtcMs + ZoneOffsetMs(zone, *gpsUtcMs);
    return QStringLiteral("%1  GPS %2 %3 (camera %4)")
        .arg(camera, HourMinuteSecond(shownGps), ZoneLabel(zone, *gpsUtcMs), ClockOffsetText(cameraMs - shownGps));
}

} // namespace dashview
