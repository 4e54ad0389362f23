/*
 * Builds the list of drives offered for formatting, with their capacity. Each disk must pass the
 * access check before it is probed for a card, and Describe then fills its record or drops it when
 * its size cannot be read. The disks keep their order, and the open card image, if it is a
 * writable file, comes last.
 */
#include "format_drives.h"

#include <jekt.h>

#include <cstdio>
#include <sys/stat.h>

namespace dashview {

namespace {

// stat follows links, so a link to a file counts. A device node does not, so a real card open in
// the main window is not listed a second time.
bool IsImageFile(const std::string &path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The drive record of one device or image, or false when it cannot be
// formatted (not writable, no size).
bool Describe(const std::string &device, const std::string &root, int driveIndex, bool card,
              const DeviceSectors &sectors, FormatDrive *drive) {
    drive->entry.driveIndex = driveIndex;
    drive->entry.rootPath = root;
    drive->entry.displayName = root;
    drive->entry.devicePath = device;
    drive->entry.kind = kDriveRemovable;
    if (card) {
        drive->entry.kind = kDriveCard;
        drive->entry.displayName += " (Brix)";
    }
    const int64_t count = sectors(device);
    if (count < 0)
        return false;
    // Two sectors make one KB: 62333952 sectors give 31166976 KB. A count of 0 or 1 gives 0 and
    // the drive is still listed; only a negative count drops it.
    drive->capacityKB = count < 2 ? 0 : uint32_t(count / 2);
    return true;
}

} // namespace

std::vector<FormatDrive> ScanFormatDrives(const std::vector<BlockDisk> &disks, const CardCheck &isCard,
                                          const AccessCheck &access, const DeviceSectors &sectors,
                                          const std::string &openImage) {
    std::vector<FormatDrive> drives;
    for (size_t i = 0; i < disks.size(); ++i) {
        const BlockDisk &disk = disks[i];
        const bool offerable = IsOfferable(disk);
        // A loop device is no card reader; one that carries a card is an
        // attached card image, as much the user's as the image itself.
        if (!offerable && !(disk.loop && !disk.holdsSystem && !disk.devnode.empty()))
            continue;
        if (access(disk.devnode) != 0)
            continue;
        // Any answer but 1 means no card. An offerable disk is then listed as a plain removable
        // drive, while a loop device is left out.
        const bool card = isCard(disk.devnode) == 1;
        FormatDrive drive;
        if ((offerable || card) && Describe(disk.devnode, DiskRoot(disk), int(i), card, sectors, &drive))
            drives.push_back(std::move(drive));
    }
    if (IsImageFile(openImage) && access(openImage) == 0) {
        FormatDrive drive;
        // The image has no place among the disks, hence the index -1; a disk gets its position in
        // disks, which may differ from its place in the result.
        if (Describe(openImage, openImage, -1, isCard(openImage) == 1, sectors, &drive))
            drives.push_back(std::move(drive));
    }
    return drives;
}

// Whole MB are cut first and GB are worked out from them: 31166976 KB gives "30436 MB, 29.72 GB".
std::string CapacityText(uint32_t capacityKB) {
    const int mib = int(capacityKB / 1024);
    char text[64];
    std::snprintf(text, sizeof(text), "%d MB, %.2f GB", mib, mib / 1024.0);
    return text;
}

// A failed query becomes -1, which makes Describe leave the device out.
int64_t LibraryDeviceSectors(const std::string &devicePath) {
    stDEVICE_INFO info{};
    if (CL_Marl_Get_Master_Device_Info(devicePath.c_str(), &info) != JEKT_OK)
        return -1;
    return int64_t(info.sectors);
}

} // namespace dashview
