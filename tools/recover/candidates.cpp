#include "candidates.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <jekt.h>

namespace fs = std::filesystem;

namespace recover_tool {
namespace {

const char *const kFolders[] = {"DRIVING", "EVENT", "PARKED"};

void list_card_folder(stDEV_DESC *dev, const std::string &prefix, const char *folder, std::vector<std::string> &out) {
    constexpr uint32_t kBatch = 30;
    std::vector<unsigned char> buffer(4 + kBatch * sizeof(stFILE_INFO));
    uint32_t start = 1;
    for (;;) {
        std::fill(buffer.begin(), buffer.end(), 0);
        std::memcpy(buffer.data(), &kBatch, 4);
        int n = CL_Marl_Get_FileList(dev, folder, &start, buffer.data(), 0);
        if (n <= 0)
            return;
        for (int i = 0; i < n; ++i) {
            const char *name = reinterpret_cast<const char *>(buffer.data() + 4 + size_t(i) * sizeof(stFILE_INFO));
            out.push_back(prefix + "/" + folder + "/" + std::string(name, strnlen(name, sizeof(stFILE_INFO))));
        }
    }
}

} // namespace

std::vector<std::string> NearbyRecordings(const dashview::RecordingSource &source, const std::string &cut) {
    std::vector<std::string> out;
    if (const std::optional<std::string> card_path = source.CardPathOf(cut)) {
        stDEV_DESC *dev = source.Device();
        std::string prefix = cut.substr(0, cut.size() - card_path->size());
        for (const char *folder : kFolders)
            if (dev)
                list_card_folder(dev, prefix, folder, out);
        return out;
    }
    fs::path folder = fs::path(cut).parent_path();
    if (folder.empty())
        folder = ".";
    std::vector<fs::path> folders{folder};
    for (const char *sibling : kFolders)
        if (folder.has_parent_path() && folder.filename() != sibling)
            folders.push_back(folder.parent_path() / sibling);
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
