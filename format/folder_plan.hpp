// The recording folders a dashcam card is formatted with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace jektcli {

inline constexpr uint32_t kFolderMaxFiles = 5000;
inline constexpr uint8_t kFolderAttribute = 5;

struct FolderShare {
    std::string_view name;
    unsigned percent;
};

// Shares of DRIVING, EVENT, PARKED and PHOTO for the dashcam's
// SD PROPORTION setting (1 driving first, 2 event first, 3 parked first).
std::optional<std::array<FolderShare, 4>> folder_shares(int proportion);

// The free space the dashcam keeps in a folder: a new file first deletes the
// oldest recordings until this much is free.
uint64_t folder_reserve_bytes(std::string_view folder);

// The table CL_Marl_Format takes: a count byte, then one packed stDIR_INFO
// per folder whose `space` holds its percentage. Empty for an unknown
// proportion.
std::vector<uint8_t> folder_table(int proportion);

} // namespace jektcli
