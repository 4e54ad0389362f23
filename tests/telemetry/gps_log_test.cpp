// GPS logs beside a recording: GPX and NMEA read into UTC fixes (what is
// unreadable counted, never fatal), and a log laid on a recording's seconds.
#include "gps_log.h"
#include "gps_log_align.h"
#include "telemetry.h"
#include "telemetry_export.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace dashview {
namespace {

// Every literal passed in ends in Z, which makes Qt read it as UTC. Without a zone, ISO text is
// taken as local time and the expected values would shift with the machine running the test.
int64_t Utc(const char *iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// A sentence with its checksum, for lines the cases build themselves.
std::string Nmea(const std::string &body) {
    // The NMEA checksum is the XOR of the characters between the dollar sign and the asterisk,
    // both left out, so body must be passed without them.
    unsigned sum = 0;
    // The cast below keeps a character above 127 from being sign-extended, so sum stays within one
    // byte and prints as exactly two digits.
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

struct Expected {
    const char *utc;
    double latitude, longitude, speedKmh; // NaN speed: any
};

// One input text with the fixes it must give and the count of unreadable items. A row with no
// fixes and skipped 0 means the input was passed over without being counted as bad.
struct LogCase {
    const char *name;
    std::string text;
    std::vector<Expected> fixes;
    int skipped;
};

// The size check must come first, since the loop indexes both lists. ASSERT returns from this
// helper only, so the caller's loop goes on to the next case. A tolerance of 1e-6 degrees is about
// 0.1 m of latitude.
void ExpectFixes(const GpsLog &log, const LogCase &c) {
    ASSERT_EQ(log.fixes.size(), c.fixes.size()) << c.name;
    EXPECT_EQ(log.skipped, c.skipped) << c.name;
    for (size_t i = 0; i < c.fixes.size(); ++i) {
        const LogFix &got = log.fixes[i];
        const Expected &want = c.fixes[i];
        EXPECT_EQ(got.utcMs, Utc(want.utc)) << c.name << " fix " << i;
        EXPECT_NEAR(got.latitude, want.latitude, 1e-6) << c.name << " fix " << i;
        EXPECT_NEAR(got.longitude, want.longitude, 1e-6) << c.name << " fix " << i;
        // EXPECT_NEAR fails whenever one side is NaN, so a row that leaves the speed open has to
        // bypass the check.
        if (!std::isnan(want.speedKmh)) {
            EXPECT_NEAR(got.speedKmh, want.speedKmh, 0.05) << c.name << " fix " << i;
        }
    }
}

// Marks a speed the case does not check. It can only be recognised with isnan, because NaN
// compares unequal even to itself.
constexpr double kAny = std::numeric_limits<double>::quiet_NaN();
// 4807.038 N, 01131.000 E in degrees.
constexpr double kLat = 48.0 + 7.038 / 60, kLon = 11.0 + 31.0 / 60;

// An RMC sentence carries a date and a speed in knots, while a GGA has only a time of day and no
// speed. That is why a GGA depends on an earlier RMC, and why its expected speed is kAny.
TEST(GpsLogTest, NmeaSentencesGiveFixesAndBadOnesAreLeftOut) {
    // The first two sentences are the classic examples, checksums and all.
    const std::string rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
    const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
    // Dates are ddmmyy, so 230394 is 23 March 1994, and 22.4 knots times 1.852 is 41.48 km/h. In
    // the midnight case 00:00:01.50 is earlier in the day than 23:59:59.50, so the GGA moves on to
    // 18 May. The cut-short sentences go through Nmea() and have correct checksums, so it is their
    // fields that get them counted as skipped.
    const LogCase cases[] = {
        {"rmc with its checksum", rmc + "\r\n", {{"1994-03-23T12:35:19Z", kLat, kLon, 22.4 * 1.852}}, 0},
        {"a wrong checksum", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6B\n", {}, 1},
        {"a gga before any date", gga + "\n", {}, 0},
        {"gga at the moment of an rmc adds nothing",
         rmc + "\n" + gga + "\n",
         {{"1994-03-23T12:35:19Z", kLat, kLon, 22.4 * 1.852}},
         0},
        {"a gga after an rmc takes its date, past midnight the next",
         Nmea("GNRMC,235959.50,A,3733.000,S,12658.000,W,0.0,0.0,170524,,") + "\n" +
             Nmea("GNGGA,000001.50,3733.000,S,12658.000,W,1,08,0.9,10.0,M,,M,,") + "\n",
         {{"2024-05-17T23:59:59.500Z", -37.55, -126.0 - 58.0 / 60, 0.0},
          {"2024-05-18T00:00:01.500Z", -37.55, -126.0 - 58.0 / 60, kAny}},
         0},
        {"no fix yet, no quality, other sentences",
         Nmea("GPRMC,083000,V,,,,,,,170524,,") + "\n" + Nmea("GPGGA,083000,,,,,0,00,,,M,,M,,") + "\n" +
             Nmea("GPGSV,1,1,00") + "\n",
         {},
         0},
        {"lines that are no sentence, or cut short",
         "hello\n" + Nmea("GPRMC,083000,A,4807.038,N") + "\n" +
             Nmea("GPRMC,0830xx,A,4807.038,N,01131.000,E,1,1,170524,,") + "\n",
         {},
         3},
        {"a sentence without a checksum is taken",
         "$GPRMC,083000,A,4807.038,N,01131.000,E,10.0,0,170524,,\n",
         {{"2024-05-17T08:30:00Z", kLat, kLon, 18.52}},
         0},
    };
    for (const LogCase &c : cases)
        ExpectFixes(ReadNmea(QByteArray::fromStdString(c.text)), c);
}

// Only the version attribute follows the argument; the namespace stays that of 1.1. The points
// land inside one track segment, whatever element they are.
std::string Gpx(const std::string &points, const char *version = "1.1") {
    return std::string("<?xml version=\"1.0\"?>\n<gpx version=\"") + version +
           "\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>" + points + "</trkseg></trk></gpx>\n";
}

TEST(GpsLogTest, GpxPointsGiveFixesInUtc) {
    // 0.001 degrees of latitude is 111.2 m: in 10 s, 40.0 km/h.
    const std::string two = "<trkpt lat=\"37.500\" lon=\"127.0\"><time>2024-05-17T08:30:00Z</time></trkpt>"
                            "<trkpt lat=\"37.501\" lon=\"127.0\"><time>2024-05-17T08:30:10Z</time></trkpt>";
    // In the first case both points expect 40.03: the first has no predecessor and takes the speed
    // towards its successor. A speed element of 10 m/s becomes 36 km/h, 17:30 at +09:00 is 08:30
    // UTC, and a time without a zone counts as UTC. The point lacking a time and the one at
    // latitude 91 make up the 2 skipped, while the route point is accepted. Broken XML gives an
    // empty log with nothing counted.
    const LogCase cases[] = {
        {"speed between neighbours",
         Gpx(two),
         {{"2024-05-17T08:30:00Z", 37.5, 127, 40.03}, {"2024-05-17T08:30:10Z", 37.501, 127, 40.03}},
         0},
        {"gpx 1.0 speed in metres per second",
         Gpx("<trkpt lat=\"1\" lon=\"2\"><time>2024-05-17T08:30:00.250Z</time><speed>10</speed></trkpt>", "1.0"),
         {{"2024-05-17T08:30:00.250Z", 1, 2, 36}},
         0},
        {"a time with an offset, and one without a zone",
         Gpx("<trkpt lat=\"1\" lon=\"2\"><time>2024-05-17T17:30:00+09:00</time></trkpt>"
             "<trkpt lat=\"1\" lon=\"2\"><time>2024-05-17T08:30:05</time></trkpt>"),
         {{"2024-05-17T08:30:00Z", 1, 2, 0}, {"2024-05-17T08:30:05Z", 1, 2, 0}},
         0},
        {"points without a time or with a latitude past the pole",
         Gpx("<trkpt lat=\"1\" lon=\"2\"></trkpt><trkpt lat=\"91\" lon=\"2\"><time>2024-05-17T08:30:00Z</time></trkpt>"
             "<rtept lat=\"1\" lon=\"2\"><time>2024-05-17T08:30:00Z</time></rtept>"),
         {{"2024-05-17T08:30:00Z", 1, 2, kAny}},
         2},
        {"not xml at all", "<gpx><trkpt lat=", {}, 0},
    };
    for (const LogCase &c : cases)
        ExpectFixes(ReadGpsLog(QByteArray::fromStdString(c.text)), c);
}

// Steps of 0.0001 degrees in one second would work out at about 40 km/h, so reading back 30, 31
// and 32 shows that the speeds come from the saved file and not from the distance between points.
TEST(GpsLogTest, TheTrackDashviewSavesReadsBackWithItsSpeeds) {
    CTextData data;
    data.gpsTime.baseMs = Utc("2024-05-17T08:30:00Z");
    for (int i = 0; i < 3; ++i) {
        CGPSData fix;
        fix.status = 'A';
        fix.latitude = 37.5 + i * 0.0001;
        fix.longitude = 127.0;
        fix.speed = 30.0f + float(i);
        fix.timeMs = i * 1000;
        data.gpsFixes.push_back(fix);
    }
    std::ostringstream gpx;
    telemetry_tool::WriteGpx(gpx, "drive", data);
    const GpsLog log = ReadGpsLog(QByteArray::fromStdString(gpx.str()));
    ASSERT_EQ(log.fixes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(log.fixes[size_t(i)].utcMs, data.gpsTime.baseMs + i * 1000);
        EXPECT_NEAR(log.fixes[size_t(i)].speedKmh, 30.0 + i, 0.01);
        EXPECT_NEAR(log.fixes[size_t(i)].latitude, 37.5 + i * 0.0001, 1e-7);
    }
}

// Longitude is fixed because these tests vary only time, latitude and speed.
LogFix At(int64_t utcMs, double latitude, double speedKmh) {
    return {utcMs, latitude, 127.0, speedKmh};
}

TEST(GpsLogTest, ALogIsLaidOnTheRecordingsSeconds) {
    const int64_t t0 = Utc("2024-05-17T08:30:00Z");
    GpsLog log;
    // From 2 s into the recording, a fix every 2 s, then a 10 s gap.
    log.fixes = {At(t0 + 2000, 37.0, 20), At(t0 + 4000, 37.002, 40), At(t0 + 14000, 37.012, 60)};
    // A length of 15000 ms gives 16 entries, since seconds 0 and 15 are both included.
    const CTextData data = AlignGpsLog(log, t0, 15000);
    ASSERT_EQ(data.gpsFixes.size(), 16u);
    struct Second {
        int second;
        bool valid;
        double latitude, speedKmh;
    };
    // Second 3 lies halfway between the fixes at 2 s and 4 s, so it gets the mean of both: 37.001
    // and 30 km/h. The 10 s between 4 and 14 is too long to be bridged that way.
    const Second seconds[] = {
        {0, false, 0, 0},       {1, false, 0, 0}, // before the log
        {2, true, 37.0, 20},    {3, true, 37.001, 30}, {4, true, 37.002, 40},
        {5, false, 0, 0},       {13, false, 0, 0}, // a gap in the log
        {14, true, 37.012, 60}, {15, false, 0, 0}, // after its end
    };
    for (const Second &s : seconds) {
        // The index is the second, so seconds without a position still need an entry, marked
        // invalid, or every later fix would be found at the wrong time.
        const CGPSData &fix = data.gpsFixes[size_t(s.second)];
        EXPECT_EQ(fix.timeMs, s.second * 1000);
        EXPECT_EQ(fix.IsValid(), s.valid) << "second " << s.second;
        if (!s.valid)
            continue;
        EXPECT_NEAR(fix.latitude, s.latitude, 1e-9) << "second " << s.second;
        EXPECT_NEAR(fix.speed, s.speedKmh, 1e-4) << "second " << s.second;
        // The views look fixes up as they do the camera's own.
        EXPECT_EQ(LookupGpsFix(data, s.second * 1000 + 300), &fix);
    }
    // The start is recovered although the first two entries are invalid.
    EXPECT_EQ(GpsUtcAtStart(data), t0);
}

TEST(GpsLogTest, WhetherALogCoversARecording) {
    const int64_t t0 = Utc("2024-05-17T08:30:00Z");
    GpsLog log;
    log.fixes = {At(t0, 37, 0), At(t0 + 60000, 37, 0)};
    // A log covers a recording when at least one fix falls inside the span, and a fix exactly at
    // its end counts. Overlapping the log's overall range is not enough, as the third row shows.
    struct Case {
        int64_t from, to;
        bool covers;
    } cases[] = {
        {t0 - 10000, t0 - 1, false},
        {t0 - 10000, t0, true},
        {t0 + 1, t0 + 59999, false}, // between two fixes a minute apart: no fix inside
        {t0 + 30000, t0 + 90000, true},
        {t0 + 60001, t0 + 120000, false},
        {t0 - 9 * 3600000, t0 - 9 * 3600000 + 60000, false}, // the camera's clock taken as UTC+9
    };
    for (const Case &c : cases)
        EXPECT_EQ(LogCovers(log, c.from, c.to), c.covers) << c.from - t0 << " to " << c.to - t0;
    EXPECT_FALSE(LogCovers(GpsLog{}, t0, t0 + 1000));
}

TEST(GpsLogTest, TheCamerasOwnFixesTellTheUtcOfItsStart) {
    CTextData none;
    // Without fixes there is no start time at all, rather than a zero.
    EXPECT_FALSE(GpsUtcAtStart(none));
    CTextData data;
    data.gpsTime.baseMs = 1000000;
    for (int i = 0; i < 4; ++i) {
        CGPSData fix;
        fix.status = i < 2 ? 'V' : 'A'; // no fix for the first two seconds
        fix.timeMs = i * 1000 + 20;
        data.gpsFixes.push_back(fix);
    }
    // The first valid fix has index 2 and is stamped 2020 ms. Taking off its two whole seconds
    // leaves 1000000 + 2020 - 2000 = 1000020.
    EXPECT_EQ(GpsUtcAtStart(data), 1000020);
}

} // namespace
} // namespace dashview
