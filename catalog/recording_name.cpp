/*
 * Reads the start time, kind and channel from fixed positions in a recording's file name. Apart
 * from IsRecordingName, which measures the text as given, the functions accept a full path and
 * look at its last part. A name that doesn't fit is reported through the return value, not an
 * exception. Returned views point into the caller's text and must not outlive it.
 */
#include "recording_name.h"

#include <cctype>
#include <chrono>

namespace dashview {

std::string_view FileNameOf(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view StemOf(std::string_view path) {
    std::string_view name = FileNameOf(path);
    size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

int ChannelFromName(std::string_view path) {
    std::string_view name = FileNameOf(path);
    if (name.size() <= kChannelPosition)
        return -1;
    // '1' gives channel 0; a character below '1' gives a negative number, which the range check
    // turns into -1.
    int c = name[kChannelPosition] - '1';
    return c >= 0 && c < kChannels ? c : -1;
}

bool IsRecordingName(std::string_view name) {
    if (name.size() != 25 || name[8] != '_' || name[15] != '_')
        return false;
    std::string_view ext = name.substr(name.size() - 3);
    if (std::toupper(static_cast<unsigned char>(ext[0])) != 'M' ||
        std::toupper(static_cast<unsigned char>(ext[1])) != 'P' || ext[2] != '4')
        return false;
    return ChannelFromName(name) >= 0;
}

namespace {

// The number in name[at, at + n), or -1 when a character is not a digit.
int digits(std::string_view name, size_t at, size_t n) {
    // There is no bounds check here: RecordingStartMs makes sure of 15 characters before it asks
    // for any field.
    int value = 0;
    for (size_t k = at; k < at + n; ++k) {
        if (name[k] < '0' || name[k] > '9')
            return -1;
        value = value * 10 + (name[k] - '0');
    }
    return value;
}

} // namespace

std::optional<int64_t> RecordingStartMs(std::string_view name) {
    name = FileNameOf(name);
    if (name.size() < 15 || name[8] != '_')
        return std::nullopt;
    using namespace std::chrono;
    const int y = digits(name, 0, 4), mo = digits(name, 4, 2), d = digits(name, 6, 2);
    const int h = digits(name, 9, 2), mi = digits(name, 11, 2), s = digits(name, 13, 2);
    // Hours, minutes and seconds need their own limits, because adding hours{25} would quietly run
    // into the next day. The date is left to ok(), which refuses 20240230.
    if (y < 0 || mo < 0 || d < 0 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return std::nullopt;
    const year_month_day date{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
    if (!date.ok())
        return std::nullopt;
    // The name's time is counted as if it were UTC: 20240101_000010 gives 1704067210000.
    const auto at = sys_days{date} + hours{h} + minutes{mi} + seconds{s};
    return duration_cast<milliseconds>(at.time_since_epoch()).count();
}

std::string_view RecordingKind(std::string_view name) {
    name = FileNameOf(name);
    return name.size() < 18 || name[15] != '_' ? std::string_view() : name.substr(16, 2);
}

} // namespace dashview
