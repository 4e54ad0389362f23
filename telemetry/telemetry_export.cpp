/*
 * Turns one recording's telemetry, or a trip's list of tracks, into aligned text, CSV rows or GPX
 * markup on the caller's stream. The single and trip writers share their row and point writers, so
 * a record looks the same in both. Text and CSV list fixes whatever their status, while GPX takes
 * just those that IsMappableFix accepts. No state is held between calls.
 */
#include "telemetry_export.h"

#include "trip_route.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace telemetry_tool {
namespace {

// The result is cut at 255 characters, so names of unknown length are streamed directly instead.
// Values travel as C varargs: strings must come as char pointers, and the types must match the
// pattern.
std::string format(const char *pattern, auto... values) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

// The status byte as the recorder wrote it, printable either way.
std::string status_text(char status) {
    unsigned char c = static_cast<unsigned char>(status);
    // A comma or quote would upset the unquoted CSV field, so both go out as hex: ',' becomes
    // 0x2C, and a zero byte 0x00.
    if (c > ' ' && c < 0x7F && c != ',' && c != '"')
        return std::string(1, status);
    return format("0x%02X", unsigned(c));
}

} // namespace

void WriteText(std::ostream &out, const std::string &name, const dashview::CTextData &data) {
    out << name << ": " << data.accSamples.size() << " accelerometer samples, " << data.gpsFixes.size()
        << " GPS fixes\n";
    if (!data.accSamples.empty())
        out << "\naccelerometer (g)\n"
            << format("%10s %9s %9s %9s %9s %9s %9s\n", "time ms", "x", "y", "z", "extra1", "extra2", "extra3");
    for (const auto &a : data.accSamples)
        out << format("%10d %9.4f %9.4f %9.4f %9.4f %9.4f %9.4f\n", a.timeMs, a.accX, a.accY, a.accZ, a.accExtra1,
                      a.accExtra2, a.accExtra3);
    if (!data.gpsFixes.empty())
        out << "\nGPS\n"
            << format("%10s %6s %12s %13s %8s %10s %10s\n", "time ms", "status", "latitude", "longitude", "speed",
                      "auxInt", "auxFloat");
    for (const auto &g : data.gpsFixes)
        out << format("%10d %6s %12.7f %13.7f %8.2f %10d %10.4f\n", g.timeMs, status_text(g.status).c_str(), g.latitude,
                      g.longitude, g.speed, g.auxInt, g.auxFloat);
}

namespace {

constexpr const char *kCsvColumns = "kind,time_ms,acc_x,acc_y,acc_z,acc_extra1,acc_extra2,acc_extra3,"
                                    "status,latitude,longitude,speed,aux_int,aux_float\n";

// An empty prefix leaves out the two trip columns. Otherwise it must already end in a comma: with
// prefix "a," and offset 60000, a sample at 250 starts "a,60250,ACC,250,".
void write_csv_rows(std::ostream &out, const std::string &prefix, int64_t offsetMs, const dashview::CTextData &data) {
    auto lead = [&](int32_t timeMs) {
        return prefix.empty() ? prefix : prefix + std::to_string(offsetMs + timeMs) + ",";
    };
    // Nine significant digits bring a float back exactly, seventeen a double. The six trailing
    // commas leave the GPS columns empty.
    for (const auto &a : data.accSamples)
        out << lead(a.timeMs)
            << format("ACC,%d,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,,,,,,\n", a.timeMs, a.accX, a.accY, a.accZ, a.accExtra1,
                      a.accExtra2, a.accExtra3);
    for (const auto &g : data.gpsFixes)
        out << lead(g.timeMs)
            << format("GPS,%d,,,,,,,%s,%.17g,%.17g,%.9g,%d,%.9g\n", g.timeMs, status_text(g.status).c_str(), g.latitude,
                      g.longitude, g.speed, g.auxInt, g.auxFloat);
}

} // namespace

void WriteCsv(std::ostream &out, const dashview::CTextData &data) {
    out << kCsvColumns;
    write_csv_rows(out, "", 0, data);
}

void WriteTripCsv(std::ostream &out, const std::vector<TripTrack> &tracks) {
    out << "recording,trip_ms," << kCsvColumns;
    for (const TripTrack &t : tracks)
        if (t.data)
            write_csv_rows(out, t.name + ",", t.offsetMs, *t.data);
}

std::string XmlEscape(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, since a signed char would make UTF-8 bytes above 0x7F negative and the
        // control-character test below would replace them.
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out += "\xEF\xBF\xBD";
            else
                out += char(c); // UTF-8 passes through; a path is bytes anyway
        }
    }
    return out;
}

namespace {

// Leaves the gpx and trk elements open: the caller adds the segments, then kGpxTail closes both.
// The extension elements rely on the dashview prefix declared here.
void write_gpx_head(std::ostream &out, const std::string &name) {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"dashview-telemetry\"\n"
           "     xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
           "     xmlns:dashview=\"urn:dashview:telemetry:1\">\n"
           "  <trk>\n"
        << "    <name>" << XmlEscape(name) << "</name>\n";
}

void write_gpx_points(std::ostream &out, const dashview::CTextData &data) {
    for (const auto &g : data.gpsFixes) {
        if (!dashview::IsMappableFix(g))
            continue;
        out << format("      <trkpt lat=\"%.7f\" lon=\"%.7f\">\n", g.latitude, g.longitude);
        // The stamps count from the first fix's own time; GPX wants the
        // time before the extensions.
        if (const std::string time = UtcTime(data.gpsTime.baseMs + g.timeMs); !time.empty())
            out << "        <time>" << time << "</time>\n";
        out << "        <extensions>\n" << format("          <dashview:timeMs>%d</dashview:timeMs>\n", g.timeMs);
        // printf would write nan or inf as words, so such a speed is left out while the point
        // stays.
        if (std::isfinite(g.speed))
            out << format("          <dashview:speed>%.2f</dashview:speed>\n", g.speed);
        out << "        </extensions>\n"
            << "      </trkpt>\n";
    }
}

constexpr const char *kGpxTail = "  </trk>\n"
                                 "</gpx>\n";

} // namespace

void WriteGpx(std::ostream &out, const std::string &name, const dashview::CTextData &data) {
    write_gpx_head(out, name);
    out << "    <trkseg>\n";
    write_gpx_points(out, data);
    out << "    </trkseg>\n" << kGpxTail;
}

void WriteTripGpx(std::ostream &out, const std::string &name, const std::vector<TripTrack> &tracks) {
    write_gpx_head(out, name);
    for (const TripTrack &t : tracks) {
        out << "    <trkseg>\n";
        // A recording without telemetry still gets its named segment, whereas the trip CSV has no
        // rows for it.
        if (t.data)
            write_gpx_points(out, *t.data);
        // GPX 1.1 puts a segment's extensions after its points.
        out << "      <extensions><dashview:recording>" << XmlEscape(t.name) << "</dashview:recording></extensions>\n"
            << "    </trkseg>\n";
    }
    out << kGpxTail;
}

std::string TrackName(const std::string &recordingPath) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, keeping the whole string.
    std::string name = recordingPath.substr(recordingPath.find_last_of('/') + 1);
    const size_t dot = name.rfind('.');
    // Drops the last extension, whatever it is: "a.b.mp4" becomes "a.b". A name whose only dot
    // leads it stays whole.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

std::string UtcTime(int64_t msSince1970) {
    constexpr int64_t kYear10000 = 253402300800; // seconds, 10000-01-01T00:00:00Z
    // Negative times go first because the division and remainder below round toward zero; a
    // five-digit year would break the fixed-width form. Callers take the empty string as no time.
    if (msSince1970 < 0 || msSince1970 / 1000 >= kYear10000)
        return {};
    const std::time_t seconds = std::time_t(msSince1970 / 1000);
    std::tm utc{};
    if (!gmtime_r(&seconds, &utc))
        return {};
    // tm_year counts from 1900 and tm_mon from 0; 1500 gives 1970-01-01T00:00:01.500Z.
    return format("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                  utc.tm_min, utc.tm_sec, int(msSince1970 % 1000));
}

} // namespace telemetry_tool
