// Which block disks the drive selection offers, and how each one is shown.
// Works on plain records so it can be checked without udev or real disks.
#pragma once

#include "drive_entry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dashview {

// One whole disk as the system describes it (udev_disks.h fills these).
struct BlockDisk {
    std::string devnode; // /dev/sdb
    std::string sysname; // sdb
    bool removable = false;
    std::string bus; // usb, mmc, ata, ... (empty when unknown)
    bool holdsSystem = false;
    std::vector<std::string> partitionMounts; // mount points of its partitions, in partition order
    uint64_t sizeBytes = 0;
    bool loop = false; // a loop device over a file (an attached card image)
};

struct ListedDrive {
    DriveEntry entry;
    bool accessDenied = false; // listed so the user is told what to do when choosing it
};

struct DriveScan {
    std::vector<ListedDrive> drives;
    int defaultIndex = -1; // index into drives of the first card, or -1
    int extraCards = 0;    // cards with the card fs beyond the first: one message each
};

// 1 when the device holds the card file system partition (CL_Marl_Check_Marl_partition).
using CardCheck = std::function<int(const std::string &devicePath)>;
// 0 when the device opens as the caller needs it (reading to view a card,
// reading and writing to format one), else the errno of that open.
using AccessCheck = std::function<int(const std::string &devicePath)>;

// The drive's root: the mount point of its first mounted partition (the
// FAT32 one on a card), or the device itself when nothing is mounted.
std::string DiskRoot(const BlockDisk &disk);

// True for a disk a card can sit in: flagged removable, or behind USB or an
// SD/MMC host. The system disk is never one, whatever its bus.
bool IsOfferable(const BlockDisk &disk);

// The selection dialog's drive list, in the order of `disks` (driveIndex is
// the position there). The first card reads root + "/Brix" and is the
// default; later cards read their root only and count in extraCards.
// Unlike the old fixed table of five entries, the list has no limit: every
// removable drive present is offered, as a user would expect.
DriveScan ScanDrives(const std::vector<BlockDisk> &disks, const CardCheck &isCard, const AccessCheck &access);

} // namespace dashview
