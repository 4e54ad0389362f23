// The drive list of the card format dialog: the drive scan's format
// variant, which also reads each card's capacity.
#pragma once

#include "disk_probe.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dashview {

struct FormatDrive {
    DriveEntry entry;
    uint32_t capacityKB = 0;
};

// Sector count of the whole device (CL_Marl_Get_Master_Device_Info), or -1
// when the library reports an error.
using DeviceSectors = std::function<int64_t(const std::string &devicePath)>;

// The drives a card can be formatted on, in scan order: offerable disks and
// loop devices that carry a card, then `openImage` (the card image open in
// the main window; empty for none) when it is an image file. Each one opens
// for writing and has a size the library reads; a card with the card file
// system reads root + " (Brix)". A fixed disk is never among them.
std::vector<FormatDrive> ScanFormatDrives(const std::vector<BlockDisk> &disks, const CardCheck &isCard,
                                          const AccessCheck &access, const DeviceSectors &sectors,
                                          const std::string &openImage = {});

// "%d MB, %.2f GB" of the capacity in MiB.
std::string CapacityText(uint32_t capacityKB);

// The library's own answer, for the real dialog.
int64_t LibraryDeviceSectors(const std::string &devicePath);

} // namespace dashview
