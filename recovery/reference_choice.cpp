#include "reference_choice.h"

#include "reference.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace dashview::recovery {
namespace {

// Recording names are "YYYYMMDD_HHMMSS_XX_Cn.mp4": the channel digit is
// their 21st character.
constexpr size_t kNameLength = 25, kChannelAt = 20;

std::string folder_of(const std::string &path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string name_of(const std::string &path) { return path.substr(folder_of(path).size() + (path.find_last_of("/\\") != std::string::npos)); }

// Seconds of the name's date and time, enough to order names by nearness.
long long moment(const std::string &name)
{
    auto num = [&](size_t at, size_t n) { return std::atoll(name.substr(at, n).c_str()); };
    if (name.size() < 15)
        return 0;
    long long days = num(0, 4) * 372 + num(4, 2) * 31 + num(6, 2);
    return days * 86400 + num(9, 2) * 3600 + num(11, 2) * 60 + num(13, 2);
}

} // namespace

std::string ChooseReference(const FileOps &ops, const std::string &cut, const std::vector<std::string> &candidates)
{
    const std::string cut_name = name_of(cut), cut_folder = folder_of(cut);
    if (cut_name.size() != kNameLength)
        return "";
    struct Ranked {
        bool other_folder;
        long long distance;
        std::string path;
    };
    std::vector<Ranked> ranked;
    for (const std::string &path : candidates) {
        std::string name = name_of(path);
        if (path == cut || name.size() != kNameLength || name[kChannelAt] != cut_name[kChannelAt])
            continue;
        ranked.push_back({folder_of(path) != cut_folder, std::llabs(moment(name) - moment(cut_name)), path});
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        return std::tie(a.other_folder, a.distance, a.path) < std::tie(b.other_folder, b.distance, b.path);
    });
    for (const Ranked &r : ranked) {
        try {
            LoadReference(ops, r.path);
            return r.path;
        } catch (const RecoveryError &) {
            // not finished, or not a recording: the next one
        }
    }
    return "";
}

} // namespace dashview::recovery
