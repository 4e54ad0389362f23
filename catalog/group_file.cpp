#include "group_file.h"

#include "recording_name.h"

#include <algorithm>
#include <functional>
#include <ostream>

namespace dashview {

namespace {

std::string_view FolderOf(std::string_view path) {
    return path.substr(0, path.size() - FileNameOf(path).size());
}

} // namespace

void SortPaths(std::vector<std::string> &paths) {
    std::sort(paths.begin(), paths.end(), std::greater<>());
}

void PrintTo(const CGroupFile &slot, std::ostream *out) {
    *out << "{" << slot.strKey << " [" << slot.strPath[0] << "|" << slot.strPath[1] << "|" << slot.strPath[2] << "] "
         << slot.nFiles << "}";
}

std::vector<CGroupFile> GroupPaths(const std::vector<std::string> &paths) {
    std::vector<CGroupFile> slots;
    size_t i = 0;
    while (i < paths.size()) {
        std::string_view stem = StemOf(paths[i]);
        CGroupFile slot;
        slot.strKey = std::string(stem.substr(0, kKeyLength));
        for (size_t j = i; j < paths.size() && j < i + 3; ++j) {
            // Too short a first name carries no channel: the slot stays empty.
            if (stem.size() <= kChannelPosition)
                continue;
            // A slot never spans folders: the same key in DRIVING and EVENT
            // is two recordings, even when the sort puts them side by side.
            if (FolderOf(paths[j]) != FolderOf(paths[i]) ||
                FileNameOf(paths[j]).find(slot.strKey) == std::string_view::npos)
                break;
            int c = ChannelFromName(paths[j]);
            if (c >= 0) {
                slot.strPath[size_t(c)] = paths[j];
                ++slot.nFiles;
            }
        }
        if (slot.nFiles >= 1) {
            i += size_t(slot.nFiles);
            slots.push_back(std::move(slot));
        } else {
            ++i;
        }
    }
    return slots;
}

} // namespace dashview
