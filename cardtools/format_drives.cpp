#include "format_drives.h"

#include <jekt.h>

#include <cstdio>

namespace dashview {

std::vector<FormatDrive> ScanFormatDrives(const std::vector<BlockDisk> &disks, const CardCheck &isCard,
                                          const AccessCheck &access, const DeviceSectors &sectors) {
    std::vector<FormatDrive> drives;
    for (size_t i = 0; i < disks.size(); ++i) {
        const BlockDisk &disk = disks[i];
        if (!IsOfferable(disk) || access(disk.devnode) != 0)
            continue;
        FormatDrive drive;
        drive.entry.driveIndex = int(i);
        drive.entry.rootPath = DiskRoot(disk);
        drive.entry.displayName = drive.entry.rootPath;
        drive.entry.devicePath = disk.devnode;
        drive.entry.kind = kDriveRemovable;
        if (isCard(disk.devnode) == 1) {
            drive.entry.kind = kDriveCard;
            drive.entry.displayName += " (Brix)";
        }
        const int64_t count = sectors(disk.devnode);
        if (count < 0)
            continue;
        drive.capacityKB = count < 2 ? 0 : uint32_t(count / 2);
        drives.push_back(std::move(drive));
    }
    return drives;
}

std::string CapacityText(uint32_t capacityKB) {
    const int mib = int(capacityKB / 1024);
    char text[64];
    std::snprintf(text, sizeof(text), "%d MB, %.2f GB", mib, mib / 1024.0);
    return text;
}

int64_t LibraryDeviceSectors(const std::string &devicePath) {
    stDEVICE_INFO info{};
    if (CL_Marl_Get_Master_Device_Info(devicePath.c_str(), &info) != JEKT_OK)
        return -1;
    return int64_t(info.sectors);
}

} // namespace dashview
