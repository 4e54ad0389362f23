// The moment's clocks as the window shows them: the camera's time of day,
// the GPS time in the zone chosen and the camera's offset from it, and the
// zone setting as Player.ini keeps it.
#include "true_time.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>

namespace dashview {
namespace {

int64_t Utc(const char *iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

GpsZone Fixed(int minutes) {
    return {GpsZone::Kind::Fixed, minutes};
}

TEST(TrueTimeTest, CameraTimeAloneOrWithTheGpsTimeAndOffset) {
    const int64_t camera = Utc("2024-05-17T08:30:11.400Z");
    struct Case {
        const char *name;
        std::optional<int64_t> gps;
        GpsZone zone;
        const char *text;
    } cases[] = {
        {"no fix", std::nullopt, {}, "08:30:11"},
        {"camera set to Korea", Utc("2024-05-16T23:30:09.400Z"), {}, "08:30:11  GPS 23:30:09 UTC (camera +9:00:02)"},
        {"shown in the camera's zone: its drift alone", Utc("2024-05-16T23:30:09.400Z"), Fixed(9 * 60),
         "08:30:11  GPS 08:30:09 UTC+9 (camera +0:00:02)"},
        {"camera behind, half-hour zone", Utc("2024-05-17T12:00:14.400Z"), Fixed(-(3 * 60 + 30)),
         "08:30:11  GPS 08:30:14 UTC-3:30 (camera -0:00:03)"},
        {"camera kept as UTC, in step", camera, {}, "08:30:11  GPS 08:30:11 UTC (camera +0:00:00)"},
        {"offset rounded to the second", camera - 1499, {}, "08:30:11  GPS 08:30:09 UTC (camera +0:00:01)"},
        {"a day apart", camera + 24 * 3600000 + 5000, {}, "08:30:11  GPS 08:30:16 UTC (camera -24:00:05)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TrueTimeText(camera, c.gps, c.zone).toStdString(), c.text) << c.name;
}

TEST(TrueTimeTest, TheSystemZoneKeepsItsDaylightSaving) {
    // The zone of the process is the one the test sets, whatever the machine's.
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    const GpsZone system{GpsZone::Kind::System, 0};
    EXPECT_EQ(ZoneOffsetMs(system, Utc("2024-01-15T12:00:00Z")), 3600000);
    EXPECT_EQ(ZoneOffsetMs(system, Utc("2024-07-15T12:00:00Z")), 7200000);
    EXPECT_EQ(ZoneLabel(system, Utc("2024-07-15T12:00:00Z")).toStdString(), "UTC+2");
    if (before.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
}

TEST(TrueTimeTest, ZoneSettingsReadAndWrite) {
    struct Case {
        const char *text;
        std::optional<GpsZone> zone;
        const char *written; // how it is kept; null: as read
    } cases[] = {
        {"UTC", GpsZone{}, nullptr},           {" system ", GpsZone{GpsZone::Kind::System, 0}, "System"},
        {"+09:00", Fixed(540), nullptr},       {"utc+9", Fixed(540), "+09:00"},
        {"-3:30", Fixed(-210), "-03:30"},      {"+5:45", Fixed(345), "+05:45"},
        {"+14:00", Fixed(840), nullptr},       {"-00:00", Fixed(0), "+00:00"},
        {"+14:01", std::nullopt, nullptr},                                   // beyond any clock on earth
        {"+9:60", std::nullopt, nullptr},      {"9", std::nullopt, nullptr}, // the sign says which way
        {"Asia/Seoul", std::nullopt, nullptr}, {"", std::nullopt, nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ParseGpsZone(QString::fromLatin1(c.text)), c.zone) << c.text;
        if (c.zone) {
            EXPECT_EQ(GpsZoneSetting(*c.zone).toStdString(), c.written ? c.written : c.text) << c.text;
        }
    }
}

TEST(TrueTimeTest, TheCameraClockOfAPosition) {
    const int64_t named = Utc("2024-05-17T08:31:00Z");
    struct Case {
        int64_t named, recordingStart, position;
        std::optional<int64_t> clock;
    } cases[] = {
        {named, 0, 12345, named + 12345},     // a recording alone
        {named, 60000, 72345, named + 12345}, // the second recording of a trip
        {named, 60000, 59990, named},         // a report from just before it
        {0, 0, 12345, std::nullopt},          // a name without a time
        {named, -1, 12345, std::nullopt},     // where it starts is not known
    };
    for (const Case &c : cases)
        EXPECT_EQ(CameraClockAt(c.named, c.recordingStart, c.position), c.clock)
            << c.recordingStart << " " << c.position;
}

} // namespace
} // namespace dashview
