// Partitioning and formatting a card the way the dashcam's card format
// does it, through the card library.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace jektcli {

inline constexpr uint64_t kFatSlotMib = 200;
inline constexpr uint32_t kFatSlotFirstSector = 32;

// Steps reported while the library part runs, with the stage of a failure.
enum FormatStep : int {
    kStepBegun = 0,
    kStepDeleted = 1,
    kStepFatCreated = 2,
    kStepCardFsCreated = 3,
    kStepCardFsFormatted = 4,
    kStepLibraryDone = 5,
    kStepFailed = 7,
};
enum FormatStage : int {
    kStageDiskInfo = 0,
    kStageDelete = 1,
    kStageCreateFat = 2,
    kStageCreateCardFs = 3,
    kStageFormat = 4,
};
using StepReport = std::function<void(int step, int detail)>;

struct CardLayout {
    uint32_t disk_sectors = 0;
    uint64_t card_fs_mib = 0;     // size asked for the card file system slot
    uint32_t card_fs_sectors = 0; // size the library gave it
};

struct LibraryFailure {
    int stage = kStageDiskInfo;
    int code = 0; // the library's, 0 when the card was refused before any call failed
};

// The library part of a format: every slot deleted, a FAT32 slot of
// `fat_mib` (none for 0), and in `brix` mode the card file system slot over
// the rest, formatted with the folder plan of `proportion` (plan 1 for an
// unknown value). Without `brix` nothing follows the FAT32 slot. Each step
// is reported as it completes; a failure is reported as kStepFailed with
// its stage and ends the sequence, leaving the earlier steps done. A Brix
// format of a card that leaves no room beside the FAT32 slot fails at the
// disk information stage before anything is written. The library must be
// started.
std::optional<LibraryFailure> partition_and_format(const std::string &device, uint64_t fat_mib, bool brix,
                                                   int proportion, CardLayout *layout, const StepReport &report);

// The Brix format's library part; throws Failure naming the failed step.
CardLayout format_card(const std::string &device, int proportion);

} // namespace jektcli
