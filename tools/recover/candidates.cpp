/*
 * Collects recordings near a cut one as candidates for a reference. A path on the source's card is
 * answered by a card scan alone; any other is looked up on the PC, first in its own folder and
 * then in the sibling folders. The cut file is not filtered out.
 */
#include "candidates.h"

#include "source_scan.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <jekt.h>

namespace fs = std::filesystem;

namespace recover_tool {
namespace {

const char *const kFolders[] = {"DRIVING", "EVENT", "PARKED"};

} // namespace

std::vector<std::string> NearbyRecordings(const dashview::RecordingSource &source, const std::string &cut) {
    std::vector<std::string> out;
    if (const std::optional<std::string> card_path = source.CardPathOf(cut)) {
        // A card path without a device gives an empty list, not a search on the PC.
        if (stDEV_DESC *dev = source.Device())
            dashview::ScanCardFolders(dev, cut.substr(0, cut.size() - card_path->size()),
                                      {std::begin(kFolders), std::end(kFolders)}, out);
        return out;
    }
    fs::path folder = fs::path(cut).parent_path();
    // A bare file name has no parent; its neighbours are later listed as bare names too.
    if (folder.empty())
        folder = ".";
    std::vector<fs::path> folders{folder};
    // Leaves out the folder already in the list, so its files do not appear twice.
    for (const char *sibling : kFolders)
        if (folder.has_parent_path() && folder.filename() != sibling)
            folders.push_back(folder.parent_path() / sibling);
    // A sibling folder that does not exist sets this code and is passed over without an exception.
    std::error_code ec;
    for (const fs::path &f : folders)
        for (const auto &entry : fs::directory_iterator(f, ec))
            if ((entry.path().extension() == ".mp4" || entry.path().extension() == ".MP4") &&
                entry.is_regular_file(ec)) // a pipe of that name would block the look for good
                out.push_back(f == folder && fs::path(cut).parent_path().empty() ? entry.path().filename().string()
                                                                                 : entry.path().string());
    return out;
}

} // namespace recover_tool
