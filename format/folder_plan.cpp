/*
 * Turns a proportion number into folder shares and packs them into the byte table for the
 * library's format call. In each plan the percentages add up to 100, and only DRIVING and EVENT
 * differ between plans.
 */
#include "folder_plan.hpp"

#include <cstring>

#include "jekt.h"

namespace jektcli {

std::optional<std::array<FolderShare, 4>> folder_shares(int proportion) {
    switch (proportion) {
    case 1:
        return std::array<FolderShare, 4>{{{"DRIVING", 50}, {"EVENT", 28}, {"PARKED", 20}, {"PHOTO", 2}}};
    case 2:
        return std::array<FolderShare, 4>{{{"DRIVING", 45}, {"EVENT", 33}, {"PARKED", 20}, {"PHOTO", 2}}};
    case 3:
        return std::array<FolderShare, 4>{{{"DRIVING", 40}, {"EVENT", 38}, {"PARKED", 20}, {"PHOTO", 2}}};
    default:
        return std::nullopt;
    }
}

uint64_t folder_reserve_bytes(std::string_view folder) {
    constexpr uint64_t kMiB = 1024 * 1024;
    if (folder == "DATA" || folder == "PHOTO")
        return 10 * kMiB;
    if (folder == "EVENT" || folder == "PARKED")
        return 100 * kMiB;
    // DRIVING and any name not listed above end up here.
    return 200 * kMiB;
}

std::vector<uint8_t> folder_table(int proportion) {
    auto shares = folder_shares(proportion);
    if (!shares)
        return {};
    std::vector<uint8_t> table(1 + shares->size() * sizeof(stDIR_INFO));
    table[0] = static_cast<uint8_t>(shares->size());
    for (size_t i = 0; i < shares->size(); ++i) {
        stDIR_INFO record{};
        const FolderShare &share = (*shares)[i];
        // One byte is left out of the copy so that the zeroed record keeps its terminator, even if
        // a name is cut.
        share.name.copy(record.name, sizeof(record.name) - 1);
        record.space = share.percent;
        record.max_files = kFolderMaxFiles;
        record.type = kFolderAttribute;
        // Records start at offset 1, after the count byte, so they may be unaligned and are copied
        // bytewise.
        std::memcpy(table.data() + 1 + i * sizeof(stDIR_INFO), &record, sizeof(record));
    }
    return table;
}

} // namespace jektcli
