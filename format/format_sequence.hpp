// A whole card format: the card file system part through the card library,
// then the FAT32 file system and the dashcam's folders. `jekt format` and
// the format dialog's worker run the same sequence.
#pragma once

#include "format_card.hpp"

#include <optional>
#include <string>

namespace jektcli {

// Stage reported with kStepFailed when the FAT32 file system or its
// folders could not be made.
inline constexpr int kStageFatFileSystem = 5;

struct FormatRequest {
    std::string device; // whole card or image; checked and released by the caller
    bool brix = true;   // false: one FAT32 partition over the whole card
    int proportion = 1;
    std::string label = "DASHCAM";
};

struct FormatOutcome {
    std::optional<LibraryFailure> failure; // empty when the card is formatted
    std::string detail;                    // what went wrong, for a log or the command line
    CardLayout layout;
};

// Runs the format, reporting kStepBegun to kStepCardFsFormatted as the
// library part goes, kStepLibraryDone only once the FAT32 file system and
// (Brix) SETTING and UPGRADE are made, or kStepFailed with the stage; that
// last report comes once the library has let go of the card (no disk object,
// no lock). The card library must be started, and nothing of this card may be
// mounted in it; `report` is called on this thread.
FormatOutcome format_whole_card(const FormatRequest &request, const StepReport &report);

// The FAT32 file system in the card's FAT32 slot: on the slot's partition
// node after the kernel re-read the table, else through the whole device
// or image at the slot's offset. Throws Failure.
void make_fat_partition(const std::string &device, bool brix, const std::string &label);

} // namespace jektcli
