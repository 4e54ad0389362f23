#include "telemetry_export.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace telemetry_tool {
namespace {

std::string format(const char *pattern, auto... values) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

// The status byte as the recorder wrote it, printable either way.
std::string status_text(char status) {
    unsigned char c = static_cast<unsigned char>(status);
    if (c > ' ' && c < 0x7F && c != ',' && c != '"')
        return std::string(1, status);
    return format("0x%02X", unsigned(c));
}

bool mappable(const dashview::CGPSData &fix) {
    return fix.IsValid() && std::isfinite(fix.latitude) && std::isfinite(fix.longitude) &&
           std::fabs(fix.latitude) <= 90 && fix.longitude >= -180 && fix.longitude <= 180;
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

void WriteCsv(std::ostream &out, const dashview::CTextData &data) {
    out << "kind,time_ms,acc_x,acc_y,acc_z,acc_extra1,acc_extra2,acc_extra3,"
           "status,latitude,longitude,speed,aux_int,aux_float\n";
    for (const auto &a : data.accSamples)
        out << format("ACC,%d,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,,,,,,\n", a.timeMs, a.accX, a.accY, a.accZ, a.accExtra1,
                      a.accExtra2, a.accExtra3);
    for (const auto &g : data.gpsFixes)
        out << format("GPS,%d,,,,,,,%s,%.17g,%.17g,%.9g,%d,%.9g\n", g.timeMs, status_text(g.status).c_str(), g.latitude,
                      g.longitude, g.speed, g.auxInt, g.auxFloat);
}

std::string XmlEscape(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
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

void WriteGpx(std::ostream &out, const std::string &name, const dashview::CTextData &data) {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"dashview-telemetry\"\n"
           "     xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
           "     xmlns:dashview=\"urn:dashview:telemetry:1\">\n"
           "  <trk>\n"
        << "    <name>" << XmlEscape(name) << "</name>\n"
        << "    <trkseg>\n";
    for (const auto &g : data.gpsFixes) {
        if (!mappable(g))
            continue;
        out << format("      <trkpt lat=\"%.7f\" lon=\"%.7f\">\n", g.latitude, g.longitude);
        // The stamps count from the first fix's own time; GPX wants the
        // time before the extensions.
        if (const std::string time = UtcTime(data.gpsTime.baseMs + g.timeMs); !time.empty())
            out << "        <time>" << time << "</time>\n";
        out << "        <extensions>\n" << format("          <dashview:timeMs>%d</dashview:timeMs>\n", g.timeMs);
        if (std::isfinite(g.speed))
            out << format("          <dashview:speed>%.2f</dashview:speed>\n", g.speed);
        out << "        </extensions>\n"
            << "      </trkpt>\n";
    }
    out << "    </trkseg>\n"
           "  </trk>\n"
           "</gpx>\n";
}

std::string TrackName(const std::string &recordingPath) {
    std::string name = recordingPath.substr(recordingPath.find_last_of('/') + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

std::string UtcTime(int64_t msSince1970) {
    constexpr int64_t kYear10000 = 253402300800; // seconds, 10000-01-01T00:00:00Z
    if (msSince1970 < 0 || msSince1970 / 1000 >= kYear10000)
        return {};
    const std::time_t seconds = std::time_t(msSince1970 / 1000);
    std::tm utc{};
    if (!gmtime_r(&seconds, &utc))
        return {};
    return format("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                  utc.tm_min, utc.tm_sec, int(msSince1970 % 1000));
}

} // namespace telemetry_tool
