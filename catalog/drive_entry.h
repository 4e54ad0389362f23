// One source the user can open: a card, another removable drive, or a PC
// folder, as the drive selection hands it to the catalogue.
#pragma once

#include <string>

namespace dashview {

enum DriveKind {
    kDriveRemovable = 0, // removable drive without the card file system
    kDriveCard = 1,      // card with the card file system partition
    kDriveFolder = 2,    // folder on the PC
};

struct DriveEntry {
    int driveIndex = -1;
    std::string displayName; // the source text: card "<device>/Brix", drive root, folder path
    std::string rootPath;    // mount point of the FAT32 partition, or the device path
    std::string devicePath;  // whole-disk device or image file
    int kind = kDriveFolder;
};

} // namespace dashview
