// The arithmetic of the map view: which DrawCurrent call a playback position
// makes, how a "javascript:" call string becomes a script with every argument
// quoted, the route and marks handed to the page, and the local connection
// test.
#pragma once

#include "speed_bands.h"
#include "text_data.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dashview {

// A page function and its string arguments, in order.
struct ScriptCall {
    QString function;
    QStringList arguments;
};

// Splits a call string: an optional "javascript:" prefix, the function name
// before the first "(" (trimmed), then arguments separated by any of space,
// comma, quote marks, tab, parentheses and semicolon. None for an empty
// string or one without a name.
std::optional<ScriptCall> ParseScriptCall(const QString &call);

// Script text for the call: the function looked up by its quoted name, each
// argument a JSON string, so no text from a recording becomes code. The
// script's value is the function's result when it is a string, else "".
QString ScriptSource(const ScriptCall &call);

// "javascript:DrawCurrent('<lon>', '<lat>')", six decimals each.
QString DrawCurrentCall(double longitude, double latitude);

// What the map keeps from one position report to the next.
struct MapState {
    double latitude = 0;
    double longitude = 0;
    int64_t lastIndex = -1;
    // Set by this recording's first valid fix; without it no marker is drawn,
    // so a recording never starts with a marker at an old or (0, 0) position.
    bool haveFix = false;
};

// Steps the map for a position; the DrawCurrent call to run now, or none.
std::optional<QString> NextMapCall(MapState &state, const CTextData *telemetry, int64_t positionMs);

// The valid fixes as a JSON array of [latitude, longitude, second, ms,
// colour]: the second is the fix's index (the playback second it belongs
// to), ms its own stamp (where a click on it seeks), colour its speed band's.
QString TrackJson(const CTextData &telemetry, SpeedUnit unit = SpeedUnit::Kmh);

// A moment marked on the route: an event recording or an incident, at a
// playback position.
enum class MapMarkKind { EventRecording, Incident };
struct MapMark {
    int64_t positionMs = 0;
    MapMarkKind kind = MapMarkKind::Incident;
};
inline constexpr QRgb kEventRecordingMarkColour = qRgb(177, 140, 255);
inline constexpr QRgb kIncidentMarkColour = qRgb(255, 79, 216);
// A mark further than this from every valid fix has no place on the route.
inline constexpr int64_t kMarkFixReachMs = 5000;

// The marks as a JSON array of [latitude, longitude, ms, kind, colour], each
// at the valid fix nearest its position; kind is "event" or "incident".
QString MarksJson(const CTextData &telemetry, const std::vector<MapMark> &marks);

// True when a routing table (the text of /proc/net/route or
// /proc/net/ipv6_route) holds a default route.
bool HasDefaultRoute(std::string_view ipv4Table, std::string_view ipv6Table);
// The same on this machine's tables; reads two small files, sends nothing.
bool MachineHasDefaultRoute();

} // namespace dashview
