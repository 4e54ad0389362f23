// The moment on screen as clocks tell it: the camera's clock (the name of
// the recording on screen plus the time into it), and the GPS time (UTC,
// shown in the zone the user chose) with how far the camera's clock runs
// ahead of it. Plain arithmetic and text, testable without a window.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace dashview {

// The zone the GPS time is shown in.
struct GpsZone {
    enum class Kind { Utc, System, Fixed };
    Kind kind = Kind::Utc;
    int offsetMinutes = 0; // of a Fixed zone, east of UTC positive
    bool operator==(const GpsZone &) const = default;
};

// Fixed zones span what the world's clocks do.
inline constexpr int kMaxZoneMinutes = 14 * 60;

// The zone's offset from UTC at a UTC moment (the system's zone keeps its
// daylight saving).
int64_t ZoneOffsetMs(const GpsZone &zone, int64_t utcMs);

// "UTC", "UTC+9", "UTC-3:30", at the moment (the system zone's offset then).
QString ZoneLabel(const GpsZone &zone, int64_t utcMs);

// How the setting is kept: "UTC", "System", "+09:00", "-03:30". Reading
// takes any letter case, "UTC+9" and "+5:45" too; none for anything else or
// an offset beyond 14 hours.
QString GpsZoneSetting(const GpsZone &zone);
std::optional<GpsZone> ParseGpsZone(const QString &text);

// The camera's clock at a position: the recording's start by its name plus
// the time into it (`recordingStartMs` where that recording starts on the
// timeline played: 0 alone, its slot's start in a trip). None when the name
// tells no time (namedStartMs 0) or the start is unknown.
std::optional<int64_t> CameraClockAt(int64_t namedStartMs, int64_t recordingStartMs, int64_t positionMs);

// "+9:00:02", "-0:00:03", "+0:00:00": hours, minutes, seconds, rounded to
// the nearest second.
QString ClockOffsetText(int64_t ms);

// "08:30:11" alone, or with the GPS time when it is known:
// "08:30:11  GPS 23:30:09 UTC (camera +9:00:02)". The camera's offset is its
// clock less the GPS time as shown, so in the camera's own zone it is its
// drift alone.
QString TrueTimeText(int64_t cameraMs, std::optional<int64_t> gpsUtcMs, const GpsZone &zone);

} // namespace dashview
