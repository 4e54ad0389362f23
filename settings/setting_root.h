// Which card the settings dialog reads and writes, decided from the source
// the main window shows. Nothing outside the card is ever chosen: when the
// source gives no card, the user is asked.
#pragma once

#include "setting_store.h"

#include <memory>
#include <string>

namespace dashview {

struct SettingSource {
    enum Kind { None, Card, Folder } kind = None;
    std::string devicePath; // Card: whole-disk device or image file
    std::string folder;     // Folder: the PC folder shown
};

// Card device: its mounted FAT32 partition, else that partition through
// mtools. Card image: its FAT32 partition through mtools. Folder: the
// folder itself when it holds SETTING. Otherwise, or when the card shows no
// FAT32 partition, nullptr: the user picks the card's folder.
std::unique_ptr<SettingStore> StoreForSource(const SettingSource &source);

// A folder the user picked as the card's; the root of the file system is
// refused (nullptr).
std::unique_ptr<SettingStore> StoreForChosenFolder(const std::string &folder);

// Byte offset of the FAT file system on a card device or image: its FAT32
// partition, or 0 for a card formatted without a partition table.
std::optional<uint64_t> FatOffset(const std::string &devicePath);

} // namespace dashview
