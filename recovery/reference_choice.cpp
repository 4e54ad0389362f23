/*
 * Judges recordings by their names first and by their contents last. Names in the scheme give
 * channel, mode and time; candidates that clash with the cut recording are dropped and the rest
 * ranked by folder and nearness. They are then loaded in that order until one proves usable, so
 * files ranked after it are never opened.
 */
#include "reference_choice.h"

#include "reference.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace dashview::recovery {
namespace {

// Recording names are "YYYYMMDD_HHMMSS_XX_Cn.mp4": XX the recording kind,
// n the channel.
constexpr size_t kNameLength = 25, kKindAt = 16, kChannelAt = 20;

std::string folder_of(const std::string &path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string name_of(const std::string &path) {
    // The folder comes without its separator, so one more character is skipped when there is one:
    // "a/b.mp4" gives folder "a" and name "b.mp4".
    return path.substr(folder_of(path).size() + (path.find_last_of("/\\") != std::string::npos));
}

// Seconds of the name's date and time, enough to order names by nearness.
long long moment(const std::string &name) {
    auto num = [&](size_t at, size_t n) { return std::atoll(name.substr(at, n).c_str()); };
    // The last field starts at 13, and substr throws when it starts beyond the end of the name.
    if (name.size() < 15)
        return 0;
    // Every month counts as 31 days and a year as 12 of them, 372. Order is kept, but distances
    // across a short month come out larger: 30 April to 1 May counts as 2 days.
    long long days = num(0, 4) * 372 + num(4, 2) * 31 + num(6, 2);
    return days * 86400 + num(9, 2) * 3600 + num(11, 2) * 60 + num(13, 2);
}

bool in_scheme(const std::string &name) {
    // The length is tested first, which keeps the fixed positions after it within the name.
    return name.size() == kNameLength && name[kKindAt - 1] == '_' && name.compare(kChannelAt - 2, 2, "_C") == 0 &&
           name[kChannelAt] >= '1' && name[kChannelAt] <= '3';
}

// The camera records driving and event footage with one set of settings
// and parked footage with another.
const char *mode_of(const std::string &name) {
    const std::string kind = name.substr(kKindAt, 2);
    if (kind == "PK")
        return "parked";
    // An empty mode means unknown kind, and ReferenceNameMismatch does not hold that against
    // either recording.
    return kind == "NF" || kind == "EV" ? "driving" : "";
}

} // namespace

std::string ReferenceNameMismatch(const std::string &cut, const std::string &reference) {
    const std::string cut_name = name_of(cut), ref_name = name_of(reference);
    if (!in_scheme(cut_name) || !in_scheme(ref_name))
        return "";
    if (cut_name[kChannelAt] != ref_name[kChannelAt])
        return "the reference recording " + ref_name + " is of channel " + ref_name[kChannelAt] +
               " and the cut one of channel " + cut_name[kChannelAt] +
               "; choose a finished recording of the same channel";
    const std::string cut_mode = mode_of(cut_name), ref_mode = mode_of(ref_name);
    if (!cut_mode.empty() && !ref_mode.empty() && cut_mode != ref_mode)
        return "the reference recording " + ref_name + " is a " + ref_mode + " recording and the cut one a " +
               cut_mode + " recording, which the camera makes with other settings; choose a finished " + cut_mode +
               " recording of the same channel";
    return "";
}

std::string ChooseReference(const FileOps &ops, const std::string &cut, const std::vector<std::string> &candidates) {
    const std::string cut_name = name_of(cut), cut_folder = folder_of(cut);
    if (!in_scheme(cut_name))
        return "";
    struct Ranked {
        bool other_folder;
        long long distance;
        std::string path;
    };
    std::vector<Ranked> ranked;
    for (const std::string &path : candidates) {
        std::string name = name_of(path);
        // The scheme is tested separately because ReferenceNameMismatch also returns an empty
        // string for names outside it, which have no time to rank by.
        if (path == cut || !in_scheme(name) || !ReferenceNameMismatch(cut, path).empty())
            continue;
        ranked.push_back({folder_of(path) != cut_folder, std::llabs(moment(name) - moment(cut_name)), path});
    }
    // false sorts before true, so a recording 7200 s away in the same folder beats one 60 s away
    // in another. The path settles ties, so the order of the candidates does not matter.
    std::sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        return std::tie(a.other_folder, a.distance, a.path) < std::tie(b.other_folder, b.distance, b.path);
    });
    for (const Ranked &r : ranked) {
        try {
            // Loaded only to see whether it throws; the result is dropped. Running out of memory
            // is not caught here and ends the search.
            LoadReference(ops, r.path);
            return r.path;
        } catch (const RecoveryError &) {
            // not finished, or not a recording: the next one
        }
    }
    return "";
}

} // namespace dashview::recovery
