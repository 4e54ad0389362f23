// Recording time slots: the channel files of one recording gathered under the
// key their names share.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

namespace dashview {

struct CGroupFile {
    std::string strKey;                 // first 18 characters of the slot's first file name
    std::array<std::string, 3> strPath; // by channel; empty where the slot has no file
    int nFiles = 0;                     // files put into the slot

    bool operator==(const CGroupFile &) const = default;
};

// For test failure messages.
void PrintTo(const CGroupFile &slot, std::ostream *out);

// Descending by byte value, case-sensitive (UTF-8 bytes, so code point order):
// on a card the folders come PHOTO, PARKED, EVENT, DRIVING, and within a
// folder the newest names first.
void SortPaths(std::vector<std::string> &paths);

// Walks the sorted paths and gathers up to three consecutive files of one
// folder that carry the key of the first into one slot. The walk advances by the number of files
// taken, not by the number looked at.
std::vector<CGroupFile> GroupPaths(const std::vector<std::string> &paths);

} // namespace dashview
