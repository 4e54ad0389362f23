/*
 * Builds recording file names from a time, folder and channel, and reads start times from text.
 * Both directions use the UTC conversions gmtime_r and timegm, so the digits typed in a start time
 * come back unchanged in the name, whatever the machine's time zone or daylight saving.
 */
#include "names.hpp"

#include <cstdio>
#include <stdexcept>

namespace recgen {

const char *folder_name(Folder folder) {
    switch (folder) {
    case Folder::Driving:
        return "DRIVING";
    case Folder::Event:
        return "EVENT";
    case Folder::Parked:
        return "PARKED";
    }
    return "";
}

const char *folder_code(Folder folder) {
    switch (folder) {
    case Folder::Driving:
        return "NF";
    case Folder::Event:
        return "EV";
    case Folder::Parked:
        return "PK";
    }
    return "";
}

std::string recording_name(std::time_t when, Folder folder, int channel) {
    if (channel < 1 || channel > 3)
        throw std::invalid_argument("channel must be 1, 2 or 3");
    std::tm tm{};
    // A fifth year digit or a minus sign would break the fixed width of the name; gmtime_r itself
    // returns null when the year does not fit its field.
    if (!gmtime_r(&when, &tm) || tm.tm_year + 1900 > 9999 || tm.tm_year + 1900 < 0)
        throw std::invalid_argument("time out of range for a recording name");
    char name[64];
    std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d_%s_C%d.mp4", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, folder_code(folder), channel);
    return name;
}

std::optional<std::time_t> parse_start(const std::string &text) {
    std::tm tm{};
    char tail = 0;
    // `tail` catches text after the seconds: it would make the count 7, so exactly 6 means that
    // nothing follows.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &tail) != 6)
        return std::nullopt;
    // Keeps the fields as typed, because timegm rewrites `tm`. A second of 60 also moves into the
    // next minute and is refused by the comparison.
    std::tm want = tm;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    std::time_t t = timegm(&tm);
    // timegm normalises 2024-02-30 into March; such dates are refused.
    if (tm.tm_year + 1900 != want.tm_year || tm.tm_mon + 1 != want.tm_mon || tm.tm_mday != want.tm_mday ||
        tm.tm_hour != want.tm_hour || tm.tm_min != want.tm_min || tm.tm_sec != want.tm_sec)
        return std::nullopt;
    return t;
}

} // namespace recgen
