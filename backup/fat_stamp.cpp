/*
 * Unpacks the bit fields of a FAT stamp and lets mktime turn them into a moment: 0x58214540 is
 * 2024-01-01 08:42:00 local time.
 */
#include "fat_stamp.h"

namespace dashview {

std::optional<std::time_t> FatStampTime(uint32_t stamp) {
    const unsigned date = stamp >> 16, time = stamp & 0xFFFF;
    const int month = int((date >> 5) & 0x0F), day = int(date & 0x1F);
    if (month < 1 || month > 12 || day < 1)
        return std::nullopt;
    std::tm tm{};
    // FAT years count from 1980, tm_year from 1900: 44 + 80 = 124, for 2024.
    tm.tm_year = int((date >> 9) & 0x7F) + 80;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = int(time >> 11);
    tm.tm_min = int((time >> 5) & 0x3F);
    tm.tm_sec = int(time & 0x1F) * 2;
    tm.tm_isdst = -1; // the card keeps local time
    const std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1))
        return std::nullopt;
    return t;
}

} // namespace dashview
