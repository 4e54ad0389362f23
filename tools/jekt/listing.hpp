// Folders and file lists of an open card.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library.hpp"

namespace jektcli {

struct FolderInfo {
    std::string name;
    uint64_t total = 0; // bytes of the file-content area
    uint64_t free = 0;
    uint32_t max_files = 0;
    uint8_t type = 0;
};

struct FileEntry {
    std::string name;
    int32_t fd = 0;
    uint32_t size = 0; // 0: written but never closed
};

// The library's page size for file lists, as the dashcam viewer uses it.
inline constexpr uint32_t kFileListPage = 30;

std::vector<FolderInfo> list_folders(Card &card);
// Throws Failure naming the folder when the card has none of that name.
FolderInfo folder_info(Card &card, const std::string &folder);

void for_each_file(Card &card, const std::string &folder, bool newest_first,
                   const std::function<void(const FileEntry &)> &visit);
std::optional<FileEntry> find_file(Card &card, const std::string &folder, std::string_view name);

// "/FOLDER/NAME" as the library takes it.
struct CardPath {
    std::string folder;
    std::string name;
    std::string text() const { return "/" + folder + "/" + name; }
};
// Throws UsageError unless `text` is "/FOLDER/NAME" with both parts non-empty.
CardPath parse_card_path(std::string_view text);

} // namespace jektcli
