/*
 * Collects recording paths by two routes, each appending to the caller's vector without sorting or
 * removing duplicates. Card folders are read through the library's paged listing into a raw byte
 * buffer, and each slot becomes a path. PC folders are walked with std::filesystem, where
 * extension, file type and IsRecordingName decide on each entry; copied card folders take the same
 * walk.
 */
#include "source_scan.h"

#include "recording_name.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace dashview {

namespace {

constexpr size_t kInfoBytes = sizeof(stFILE_INFO);

// The size test leaves room for the dot too, so name[at - 1] stays in range: for "a.mp4" and
// "mp4", at is 2 and name[1] is the dot.
bool ends_with_extension(const std::string &name, const std::string &extension) {
    if (name.size() < extension.size() + 1)
        return false;
    size_t at = name.size() - extension.size();
    if (name[at - 1] != '.')
        return false;
    for (size_t k = 0; k < extension.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(name[at + k])) !=
            std::tolower(static_cast<unsigned char>(extension[k])))
            return false;
    return true;
}

void scan_card_folder(stDEV_DESC *dev, const std::string &source, const std::string &folder,
                      std::vector<std::string> &paths, std::vector<std::string> *unclosed) {
    stDIR_INFO dir;
    std::memset(&dir, 0, sizeof dir);
    uint64_t total = 0, free_space = 0;
    CL_Marl_Get_Dir_Info(dev, folder.c_str(), &dir, &total, &free_space); // not needed by the viewer

    // The count word, then the slots; one spare byte as the card tool's buffer has.
    std::vector<unsigned char> buffer(4 + kListingBatch * kInfoBytes + 1, 0);
    const uint32_t capacity = kListingBatch;
    std::memcpy(buffer.data(), &capacity, sizeof capacity);
    uint32_t start = 1;
    // Nothing in this loop changes `start`, so paging relies on the library moving it on through
    // the pointer. Zero or a negative result ends the folder and keeps the paths already added.
    for (;;) {
        int n = CL_Marl_Get_FileList(dev, folder.c_str(), &start, buffer.data(), 0);
        if (n <= 0)
            break;
        for (size_t k = 0; k < size_t(n) && k < kListingBatch; ++k) {
            const unsigned char *info = buffer.data() + 4 + k * kInfoBytes;
            const char *name = reinterpret_cast<const char *>(info);
            // Bounded by the field, so a name that fills it without a terminating zero is not read
            // past its end.
            size_t len = strnlen(name, sizeof(stFILE_INFO::name));
            paths.push_back(source + "/" + folder + "/" + std::string(name, len));
            uint32_t size = 0;
            std::memcpy(&size, info + offsetof(stFILE_INFO, size), sizeof size);
            if (unclosed && size == 0)
                unclosed->push_back(paths.back());
        }
    }
}

} // namespace

void ScanCardFolders(stDEV_DESC *dev, const std::string &source, const std::vector<std::string> &folders,
                     std::vector<std::string> &paths, std::vector<std::string> *unclosed) {
    for (const std::string &folder : folders)
        scan_card_folder(dev, source, folder, paths, unclosed);
}

namespace {

std::string without_trailing_slash(std::string path) {
    // Stopping at one character keeps the root "/" whole, while "/a//" becomes "/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string folder_prefix(const std::string &folder) {
    const std::string base = without_trailing_slash(folder);
    return base == "/" ? base : base + "/";
}

} // namespace

void ScanFolder(const std::string &folder, const std::string &extension, bool recursive,
                std::vector<std::string> &paths) {
    namespace fs = std::filesystem;
    const std::string base = without_trailing_slash(folder);
    const std::string prefix = folder_prefix(base);

    std::error_code ec;
    fs::directory_iterator it(fs::path(base), fs::directory_options::skip_permission_denied, ec);
    // An error in opening or stepping ends the walk; paths found before it stay.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!ends_with_extension(name, extension))
            continue;
        std::error_code type_ec;
        // symlink_status looks at the link itself, so a linked folder is not entered.
        // is_regular_file follows links, so a link to a recording file is still taken.
        if (it->symlink_status(type_ec).type() == fs::file_type::directory) {
            if (recursive)
                ScanFolder(prefix + name, extension, recursive, paths);
        } else if (it->is_regular_file(type_ec) && IsRecordingName(name)) {
            paths.push_back(prefix + name);
        }
    }
}

void ScanCopiedCardFolders(const std::string &folder, const std::vector<std::string> &cardFolders,
                           std::vector<std::string> &paths) {
    namespace fs = std::filesystem;
    const std::string prefix = folder_prefix(folder);
    for (const std::string &name : cardFolders) {
        std::error_code ec;
        // A link to a folder is not followed, as in ScanFolder.
        if (fs::symlink_status(prefix + name, ec).type() == fs::file_type::directory)
            ScanFolder(prefix + name, "mp4", true, paths);
    }
}

} // namespace dashview
