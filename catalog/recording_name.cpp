#include "recording_name.h"

#include <cctype>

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

} // namespace dashview
