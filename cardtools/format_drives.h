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

// Offerable disks that open for writing and whose size the library reads,
// in scan order; a card with the card file system reads root + " (Brix)".
std::vector<FormatDrive> ScanFormatDrives(const std::vector<BlockDisk> &disks, const CardCheck &isCard,
                                          const AccessCheck &access, const DeviceSectors &sectors);

// "%d MB, %.2f GB" of the capacity in MiB.
std::string CapacityText(uint32_t capacityKB);

// The library's own answer, for the real dialog.
int64_t LibraryDeviceSectors(const std::string &devicePath);

} // namespace dashview
