/*
 * Turns a list of disk records into the entries of the drive selection. ScanDrives filters with
 * IsOfferable, names each disk with DiskRoot, then asks the caller's two probes, access first and
 * card check second. Nothing here touches a device directly.
 */
#include "disk_probe.h"

#include "access_hint.h"

namespace dashview {

std::string DiskRoot(const BlockDisk &disk) {
    return disk.partitionMounts.empty() ? disk.devnode : disk.partitionMounts.front();
}

bool IsOfferable(const BlockDisk &disk) {
    if (disk.holdsSystem || disk.devnode.empty())
        return false;
    return disk.removable || disk.bus == "usb" || disk.bus == "mmc";
}

DriveScan ScanDrives(const std::vector<BlockDisk> &disks, const CardCheck &isCard, const AccessCheck &access) {
    DriveScan scan;
    for (size_t i = 0; i < disks.size(); ++i) {
        const BlockDisk &disk = disks[i];
        if (!IsOfferable(disk))
            continue;
        ListedDrive drive;
        // driveIndex counts in disks, defaultIndex in scan.drives. If disks holds the system disk
        // and then a card, the card gets driveIndex 1 but defaultIndex 0.
        drive.entry.driveIndex = int(i);
        drive.entry.rootPath = DiskRoot(disk);
        drive.entry.displayName = drive.entry.rootPath;
        drive.entry.devicePath = disk.devnode;
        drive.entry.kind = kDriveRemovable;
        const int err = access(disk.devnode);
        if (IsAccessRefused(err)) {
            // Without the right to open it the card check cannot run either;
            // choosing it tells the user how to get access.
            drive.accessDenied = true;
        } else if (err != 0) {
            continue; // no medium, gone, busy: nothing to offer
        } else if (isCard(disk.devnode) == 1) {
            drive.entry.kind = kDriveCard;
            if (scan.defaultIndex < 0) {
                // Only the shown name gets the suffix; rootPath stays the real mount point or
                // device.
                drive.entry.displayName += "/Brix";
                // Taken before the push_back below, so the size is the index this drive is about
                // to get.
                scan.defaultIndex = int(scan.drives.size());
            } else {
                ++scan.extraCards;
            }
        }
        scan.drives.push_back(std::move(drive));
    }
    return scan;
}

} // namespace dashview
