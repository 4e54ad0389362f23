// NMEA 0183 sentences: RMC and GGA of any talker (GP, GN, GL, ...).
#include "gps_log.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QTime>
#include <QTimeZone>

#include <cmath>
#include <optional>

namespace dashview {
namespace {

constexpr double kKmhPerKnot = 1.852;

// The sentence between '$' and '*' when its checksum (if it has one) holds.
std::optional<QByteArray> CheckedBody(QByteArray line) {
    // Trimming also drops the carriage return that splitting at newlines leaves behind.
    line = line.trimmed();
    if (!line.startsWith('$'))
        return std::nullopt;
    const qsizetype star = line.indexOf('*');
    // The length star - 1 leaves out both '$' and '*'; without a star, -1 takes the rest of the
    // line.
    const QByteArray body = line.mid(1, star < 0 ? -1 : star - 1);
    if (star < 0)
        return body; // a checksum is optional in NMEA
    bool ok = false;
    const int given = line.mid(star + 1, 2).toInt(&ok, 16);
    uint8_t sum = 0;
    for (char c : body)
        sum ^= uint8_t(c);
    // The checksum is the XOR of the body's bytes, written in hexadecimal. A '*' with no readable
    // digits after it fails too.
    if (!ok || given != sum)
        return std::nullopt;
    return body;
}

// "4807.038" with "N": degrees and minutes, negative to the south and west.
std::optional<double> Degrees(const QByteArray &value, const QByteArray &hemisphere, int degreeDigits) {
    bool ok = false;
    const double raw = value.toDouble(&ok);
    // A decimal point must follow the degree digits and two minute digits: index 4 for a latitude,
    // 5 for a longitude.
    if (!ok || (value.indexOf('.') >= 0 && value.indexOf('.') != degreeDigits + 2))
        return std::nullopt;
    // 4807.038 splits into 48 degrees and 7.038 minutes: 48 + 7.038 / 60 = 48.1173.
    const double degrees = std::floor(raw / 100) + std::fmod(raw, 100) / 60;
    const double limit = degreeDigits == 2 ? 90 : 180;
    if (!std::isfinite(degrees) || degrees > limit)
        return std::nullopt;
    if (hemisphere == "S" || hemisphere == "W")
        return -degrees;
    return hemisphere == "N" || hemisphere == "E" ? std::optional(degrees) : std::nullopt;
}

// The first six characters give the whole seconds and the rest is read as a fraction: "123519.25"
// becomes 12:35:19 plus 250 ms.
std::optional<QTime> TimeOfDay(const QByteArray &value) {
    const QString text = QString::fromLatin1(value);
    const QTime t = QTime::fromString(text.left(6), QStringLiteral("HHmmss"));
    if (!t.isValid())
        return std::nullopt;
    bool ok = true;
    const double fraction = text.size() > 6 ? text.mid(6).toDouble(&ok) : 0.0;
    return ok ? std::optional(t.addMSecs(int(std::lround(fraction * 1000)))) : std::nullopt;
}

// Reads four fields from index at: latitude, hemisphere, longitude, hemisphere. There is no bounds
// check here, so ReadSentence tests the field count before calling.
std::optional<LogFix> Position(const QList<QByteArray> &f, int at, const QDate &date, const QTime &time) {
    const auto lat = Degrees(f[at], f[at + 1], 2);
    const auto lon = Degrees(f[at + 2], f[at + 3], 3);
    if (!lat || !lon || !date.isValid())
        return std::nullopt;
    LogFix fix;
    fix.utcMs = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
    fix.latitude = *lat;
    fix.longitude = *lon;
    return fix;
}

struct NmeaState {
    QDate date; // of the last RMC: GGA carries none
    QTime rmcTime;
    GpsLog log;
};

// 1: a fix; 0: a sentence that holds none (no fix, another kind); -1: unreadable.
int ReadSentence(const QList<QByteArray> &f, NmeaState &state) {
    const QByteArray kind = f[0].right(3);
    if (kind == "RMC") {
        if (f.size() < 10)
            return -1;
        const auto time = TimeOfDay(f[1]);
        // Qt reads "yy" as 19yy: 150624 comes out as 1924 and is moved to 2024 below, while 230394
        // stays in 1994.
        QDate date = QDate::fromString(QString::fromLatin1(f[9]), QStringLiteral("ddMMyy"));
        // Two-digit years: receivers count from 1980 on.
        if (date.isValid() && date.year() < 1980)
            date = date.addYears(100);
        if (!time || !date.isValid())
            return -1;
        // Stored before the status test, so that an RMC without a fix still supplies the date for
        // later GGA sentences.
        state.date = date;
        state.rmcTime = *time;
        if (f[2] != "A")
            return 0;
        auto fix = Position(f, 3, date, *time);
        if (!fix)
            return -1;
        bool ok = false;
        // An empty or negative speed field leaves the speed at its default; the position is still
        // kept.
        const double knots = f[7].toDouble(&ok);
        if (ok && knots >= 0)
            fix->speedKmh = knots * kKmhPerKnot;
        state.log.fixes.push_back(*fix);
        return 1;
    }
    if (kind == "GGA") {
        if (f.size() < 7)
            return -1;
        const auto time = TimeOfDay(f[1]);
        if (!time)
            return -1;
        if (f[6].isEmpty() || f[6] == "0" || !state.date.isValid())
            return 0;
        // Past midnight the last RMC's date is a day behind.
        const bool nextDay =
            state.rmcTime.isValid() && *time < state.rmcTime.addSecs(-12 * 3600) && state.rmcTime.hour() >= 12;
        // With the last RMC at 23:59:59, a GGA at 00:00:00 is earlier than 11:59:59 and so gets
        // the next day. The hour test is needed because QTime wraps: 05:00 less twelve hours is
        // 17:00, which would push nearly any morning GGA a day ahead.
        const auto fix = Position(f, 2, nextDay ? state.date.addDays(1) : state.date, *time);
        if (!fix)
            return -1;
        state.log.fixes.push_back(*fix);
        return 1;
    }
    return 0;
}

} // namespace

// Lines must be taken in file order, since each GGA is dated by the RMC before it. Blank lines are
// not counted as skipped, nor are readable sentences without a fix.
GpsLog ReadNmea(const QByteArray &text) {
    NmeaState state;
    for (const QByteArray &line : text.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const std::optional<QByteArray> body = CheckedBody(line);
        if (!body || ReadSentence(body->split(','), state) < 0)
            ++state.log.skipped;
    }
    FinishGpsLog(state.log);
    return state.log;
}

} // namespace dashview
