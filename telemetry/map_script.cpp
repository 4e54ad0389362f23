/*
 * Builds what the map page is given: script calls as text, and the track and marks as JSON. A call
 * string is split into a name and arguments by ParseScriptCall and rebuilt by ScriptSource as
 * guarded script with every text quoted. NextMapCall decides, from state kept between position
 * reports, whether the current position needs drawing. Track and marks use only valid fixes whose
 * coordinates pass InRange. Apart from these, the route functions tell from the kernel's tables
 * whether the machine has a way out to a network.
 */
#include "map_script.h"

#include "telemetry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace dashview {

namespace {

// Quotes, brackets and blanks all end a token, so an argument that contains one of them is split
// in two.
bool IsSeparator(QChar c) {
    return c == u' ' || c == u',' || c == u'\'' || c == u'"' || c == u'\t' || c == u'(' || c == u')' || c == u';';
}

// Quotes, backslashes and control characters come out escaped, so the result can stand as a string
// literal in script source.
QString JsonString(const QString &text) {
    // A one-element array is the one way QJsonDocument quotes a bare string.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The limits themselves are out of range, and a NaN fails both comparisons.
bool InRange(double lat, double lon) {
    return std::fabs(lon) < 180 && std::fabs(lat) < 90;
}

// Files under /proc report no size, so the stream is read to its end. A file that cannot be opened
// gives an empty text, in which HasDefaultRoute finds no route.
std::string ReadSmallFile(const char *path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// "javascript:DrawCurrent('1.5', '2')" gives the function DrawCurrent with the arguments 1.5 and
// 2, both as text. An empty pair of quotes leaves no argument.
std::optional<ScriptCall> ParseScriptCall(const QString &call) {
    QString s = call;
    const qsizetype scheme = s.indexOf(QLatin1String("javascript:"));
    if (scheme >= 0)
        s = s.mid(scheme + 11);
    const qsizetype open = s.indexOf(u'(');
    ScriptCall out;
    out.function = (open < 0 ? s : s.left(open)).trimmed();
    if (out.function.isEmpty())
        return std::nullopt;
    QString token;
    // Without an opening bracket the loop starts at the end, so the whole text is the name and
    // there are no arguments.
    for (qsizetype i = open < 0 ? s.size() : open + 1; i < s.size(); ++i) {
        if (IsSeparator(s[i])) {
            if (!token.isEmpty())
                out.arguments.append(std::exchange(token, QString()));
        } else {
            token.append(s[i]);
        }
    }
    if (!token.isEmpty())
        out.arguments.append(token);
    return out;
}

QString ScriptSource(const ScriptCall &call) {
    QStringList args;
    for (const QString &a : call.arguments)
        args.append(JsonString(a));
    // Both texts go in with one arg() call: chained calls would also replace a %2 that occurs
    // inside the function name.
    return QStringLiteral("(function () { var f = window[%1]; if (typeof f !== 'function') return '';"
                          " var r = f(%2); return typeof r === 'string' ? r : ''; })()")
        .arg(JsonString(call.function), args.join(u','));
}

// Longitude comes first, unlike in TrackJson. The fixed format keeps tiny values out of exponent
// notation.
QString DrawCurrentCall(double longitude, double latitude) {
    return QStringLiteral("javascript:DrawCurrent('%1', '%2')").arg(longitude, 0, 'f', 6).arg(latitude, 0, 'f', 6);
}

std::optional<QString> NextMapCall(MapState &state, const CTextData *telemetry, int64_t positionMs) {
    if (!telemetry || telemetry->gpsFixes.empty())
        return std::nullopt;
    const int64_t i = positionMs / 1000;
    if (i < 0 || i >= int64_t(telemetry->gpsFixes.size()))
        return std::nullopt;
    // When this second has no usable fix, the state keeps the last one, and the call below repeats
    // that place.
    if (const CGPSData *fix = LookupGpsFix(*telemetry, positionMs)) {
        state.latitude = fix->latitude;
        state.longitude = fix->longitude;
        state.haveFix = true;
    }
    if (!state.haveFix || i == state.lastIndex || !InRange(state.latitude, state.longitude))
        return std::nullopt; // the same second is tried again next time
    // Set only when a call is returned. Before any fix is known, second 4 with a fix stamped 4900
    // gives nothing at 4300, but a call at 4500.
    state.lastIndex = i;
    return DrawCurrentCall(state.longitude, state.latitude);
}

QString TrackJson(const CTextData &telemetry, SpeedUnit unit) {
    QJsonArray track;
    for (size_t i = 0; i < telemetry.gpsFixes.size(); ++i) {
        const CGPSData &fix = telemetry.gpsFixes[i];
        if (!fix.IsValid() || !InRange(fix.latitude, fix.longitude))
            continue;
        const int band = SpeedBand(fix.speed, unit);
        const QRgb colour = band < 0 ? kUnknownSpeedColour : kSpeedBandColours[band];
        // The third value is the index among all fixes, not among the entries: if fix 1 is
        // skipped, the entries carry 0, 2 and so on.
        track.append(QJsonArray{fix.latitude, fix.longitude, qint64(i), qint64(fix.timeMs), ColourName(colour)});
    }
    return QString::fromUtf8(QJsonDocument(track).toJson(QJsonDocument::Compact));
}

QString MarksJson(const CTextData &telemetry, const std::vector<MapMark> &marks) {
    QJsonArray out;
    for (const MapMark &mark : marks) {
        const CGPSData *nearest = nullptr;
        // One more than the reach, because the comparison is strict: a fix exactly at the reach
        // still counts. Of two equally near fixes the earlier in the list wins.
        int64_t best = kMarkFixReachMs + 1;
        for (const CGPSData &fix : telemetry.gpsFixes) {
            const int64_t distance = std::llabs(fix.timeMs - mark.positionMs);
            if (distance < best && fix.IsValid() && InRange(fix.latitude, fix.longitude)) {
                best = distance;
                nearest = &fix;
            }
        }
        // A mark with no usable fix in reach is left out, so the result can be shorter than the
        // marks.
        if (!nearest)
            continue;
        const bool incident = mark.kind == MapMarkKind::Incident;
        out.append(QJsonArray{nearest->latitude, nearest->longitude, qint64(mark.positionMs),
                              incident ? QStringLiteral("incident") : QStringLiteral("event"),
                              ColourName(incident ? kIncidentMarkColour : kEventRecordingMarkColour)});
    }
    return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
}

bool HasDefaultRoute(std::string_view ipv4Table, std::string_view ipv6Table) {
    // IPv4: "Iface Destination Gateway ..." with destination and mask 0.
    std::istringstream v4{std::string(ipv4Table)};
    std::string line;
    std::getline(v4, line); // header
    while (std::getline(v4, line)) {
        std::istringstream f(line);
        std::string iface, dest, gateway, flags, refcnt, use, metric, mask;
        if (f >> iface >> dest >> gateway >> flags >> refcnt >> use >> metric >> mask && dest == "00000000" &&
            mask == "00000000" && iface != "lo")
            return true;
    }
    // IPv6: destination ::/0 on an interface other than the loopback, and
    // not the kernel's unreachable default (flags with RTF_REJECT, 0x0200).
    std::istringstream v6{std::string(ipv6Table)};
    while (std::getline(v6, line)) {
        std::istringstream f(line);
        std::string dest, destLen, src, srcLen, next, metric, refcnt, use, flags, iface;
        if (!(f >> dest >> destLen >> src >> srcLen >> next >> metric >> refcnt >> use >> flags >> iface))
            continue;
        // The flags are hexadecimal text: 00200200 contains the reject bit, so that line does not
        // count as a route.
        const unsigned long bits = std::strtoul(flags.c_str(), nullptr, 16);
        if (dest == std::string(32, '0') && destLen == "00" && iface != "lo" && !(bits & 0x0200))
            return true;
    }
    return false;
}

// Reads the tables afresh at each call and sends nothing: true means that a route is configured,
// not that a server answers.
bool MachineHasDefaultRoute() {
    return HasDefaultRoute(ReadSmallFile("/proc/net/route"), ReadSmallFile("/proc/net/ipv6_route"));
}

} // namespace dashview
