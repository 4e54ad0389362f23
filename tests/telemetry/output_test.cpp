// The CSV and GPX written by dashview-telemetry.
#include "telemetry_export.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

using dashview::CGPSData;
using dashview::CTextData;

namespace {

// Steps on by one character after each match, so overlapping matches count too.
size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Six fixes, of which only the first and the fifth are both marked 'A' and on the globe, and three
// acceleration samples. The tests' expected counts rest on these numbers.
CTextData mixed_fixes() {
    CTextData data;
    auto fix = [&](char status, double lat, double lon, int32_t ms) {
        CGPSData g;
        g.status = status;
        g.latitude = lat;
        g.longitude = lon;
        g.speed = 57.25f;
        g.timeMs = ms;
        data.gpsFixes.push_back(g);
    };
    fix('A', 37.5, 127.25, 0);
    fix('V', 37.6, 127.3, 1000); // no valid fix
    fix('A', NAN, 127.3, 2000);  // garbage the recorder marked valid
    fix('A', 91.0, 127.3, 3000); // off the globe
    fix('A', -33.25, -70.5, 4000);
    fix(0, 0, 0, 5000);
    data.accSamples.resize(3);
    return data;
}

TEST(TelemetryOutput, GpxHoldsTheMappableValidFixesWithEscapedName) {
    std::ostringstream out;
    // The name holds the five characters XML escapes and a control character that XML 1.0 cannot
    // carry even escaped; U+FFFD, three bytes in UTF-8, is expected in its place.
    telemetry_tool::WriteGpx(out, "a&b<c>\"d'\x01.mp4", mixed_fixes());
    const std::string gpx = out.str();
    EXPECT_NE(gpx.find("<name>a&amp;b&lt;c&gt;&quot;d&apos;\xEF\xBF\xBD.mp4</name>"), std::string::npos);
    EXPECT_EQ(count(gpx, "<trkpt "), 2u);
    EXPECT_NE(gpx.find("<trkpt lat=\"37.5000000\" lon=\"127.2500000\">"), std::string::npos);
    EXPECT_NE(gpx.find("<trkpt lat=\"-33.2500000\" lon=\"-70.5000000\">"), std::string::npos);
    EXPECT_NE(gpx.find("<dashview:timeMs>4000</dashview:timeMs>"), std::string::npos);
    EXPECT_EQ(count(gpx, "<dashview:speed>57.25</dashview:speed>"), 2u);
    EXPECT_EQ(count(gpx, "<trkpt"), count(gpx, "</trkpt>"));
    // The closing tag and its newline are 7 characters, so nothing may follow them.
    EXPECT_EQ(gpx.rfind("</gpx>\n"), gpx.size() - 7);
}

// The fixes' stamps count from the first fix's own time (its whole seconds
// and microseconds), which the block parser keeps as the base.
TEST(TelemetryOutput, GpxPointsCarryTheUtcTimeOfTheirFixBeforeTheExtensions) {
    CTextData data = mixed_fixes();
    // The 250 ms must carry into each point: stamp 0 gives 08:30:00.250 and stamp 4000 gives
    // 08:30:04.250.
    data.gpsTime.baseMs = 1715934600250; // 2024-05-17 08:30:00.250 UTC
    std::ostringstream out;
    telemetry_tool::WriteGpx(out, "20240517_083000_NF_C1", data);
    const std::string gpx = out.str();
    EXPECT_EQ(count(gpx, "<time>"), 2u);
    const size_t first = gpx.find("<trkpt lat=\"37.5000000\"");
    // The position just after the line break that follows the trkpt tag, plus 8 spaces of
    // indentation.
    EXPECT_EQ(gpx.find("<time>", first), gpx.find("\n", first) + 1 + 8) << "time comes first in the point";
    // A missing time would make the left side npos, the largest size_t, and fail the comparison.
    EXPECT_LT(gpx.find("<time>2024-05-17T08:30:00.250Z</time>", first), gpx.find("<extensions>", first));
    EXPECT_NE(gpx.find("<time>2024-05-17T08:30:04.250Z</time>"), std::string::npos);
}

TEST(TelemetryOutput, UtcTimesAndTrackNames) {
    const struct {
        int64_t ms;
        const char *text;
    } times[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {951782400999, "2000-02-29T00:00:00.999Z"},
        {253402300799000, "9999-12-31T23:59:59.000Z"},
        {253402300800000, ""}, // beyond what xsd:dateTime's four digits hold
        {-1, ""},
    };
    // The cases cover a leap day, the last second of year 9999 and the one after it; times out of
    // range, negative ones included, give an empty text.
    for (const auto &t : times)
        EXPECT_EQ(telemetry_tool::UtcTime(t.ms), t.text) << t.ms;

    const struct {
        const char *path, *name;
    } names[] = {
        {"/home/u/clips/20240517_083000_NF_C1.mp4", "20240517_083000_NF_C1"},
        {"card.img/Brix/EVENT/20240517_083018_EV_C2.MP4", "20240517_083018_EV_C2"},
        {"clip", "clip"},
        {"/a.b/clip.v2.mp4", "clip.v2"},
        {".hidden", ".hidden"},
    };
    // Only the last dot of the last path component starts an extension, in either case of letters.
    // Dots in folder names do not count, nor does a dot that begins the name.
    for (const auto &n : names)
        EXPECT_EQ(telemetry_tool::TrackName(n.path), n.name) << n.path;
}

TEST(TelemetryOutput, CsvHasOneRowPerRecordAndPrintableStatus) {
    std::ostringstream out;
    telemetry_tool::WriteCsv(out, mixed_fixes());
    const std::string csv = out.str();
    // The header, three samples and all six fixes: unlike the GPX, the CSV keeps fixes that are
    // invalid or off the globe. The last row ends in a newline too.
    EXPECT_EQ(count(csv, "\n"), 1u + 3u + 6u);
    EXPECT_EQ(count(csv, "\nACC,"), 3u);
    // Six empty fields stand between the time and the status in a GPS row. A status of 0 is not
    // printable, so it appears as hex.
    EXPECT_NE(csv.find("\nGPS,5000,,,,,,,0x00,"), std::string::npos);
    EXPECT_NE(csv.find("\nGPS,1000,,,,,,,V,"), std::string::npos);
    // Every row has the header's number of fields.
    std::istringstream rows(csv);
    // 13 commas make 14 fields; this holds only while no field contains a comma itself.
    for (std::string row; std::getline(rows, row);)
        EXPECT_EQ(count(row, ","), 13u) << row;
}

} // namespace
