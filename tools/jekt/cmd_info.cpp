// jekt info: partition table, volume geometry and folders of a card.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "commands.hpp"
#include "errors.hpp"
#include "library.hpp"
#include "listing.hpp"
#include "printable.hpp"
#include "mbr.hpp"

namespace jektcli {
namespace {

// Reads the card from the outside in: disk size, partition table, volume geometry, then folders.
// run_info stops where the next layer is missing: a blank disk is an error, while a disk without
// the card file system slot is a valid answer and returns 0. Only past that point is a Card
// opened, for print_volume and print_folders. Sizes are held in 512-byte sectors and widened to 64
// bits before they become bytes.
constexpr std::string_view kHelp = "usage: jekt info DEVICE\n\n"
                                   "Shows the partition table of DEVICE (a block device or card image), the\n"
                                   "geometry of its card file system volume and its folders with their\n"
                                   "maximum and current file counts, total and free space in bytes.\n"
                                   "Files counted as not committed were written but never closed.\n";

double mib(uint64_t bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

void print_partitions(const PartitionTable &table) {
    std::printf("Partition table:");
    if (table.kind == PartitionTable::Kind::Blank) {
        std::printf(" none (no boot signature)\n");
        return;
    }
    if (table.kind == PartitionTable::Kind::BareVolume)
        std::printf(" none, one FAT volume over the whole disk");
    std::printf("\n");
    for (const PartitionSlot &slot : table.slots) {
        // A string_view need not end in a zero byte, so it is printed below with an explicit
        // length.
        std::string_view type = partition_type_name(slot.type);
        if (table.kind == PartitionTable::Kind::BareVolume)
            std::printf("  volume:");
        else
            std::printf("  slot %d (byte %u):", slot.index, slot.offset);
        // Without the cast to 64 bits the product would wrap: 8388608 sectors * 512 is 4294967296,
        // which is 0 in 32 bits.
        std::printf(" type 0x%02x %.*s, first sector %" PRIu32 ", %" PRIu32 " sectors (%.1f MiB)\n", slot.type,
                    int(type.size()), type.data(), slot.first_sector, slot.sectors, mib(uint64_t(slot.sectors) * 512));
    }
}

// Type and position must both match: the same type in a slot other than 1 does not count, because
// print_volume reads slot 1.
bool has_card_fs_slot(const PartitionTable &table) {
    for (const PartitionSlot &slot : table.slots)
        if (slot.index == 1 && slot.type == kCardFsType)
            return true;
    return false;
}

void print_volume(stDEV_DESC &dev) {
    uint32_t first = 0;
    // Bytes 8 to 11 of a partition table entry hold its first sector. They are copied with memcpy
    // because the field need not be aligned for a uint32_t.
    std::memcpy(&first, &dev.slots[1][8], sizeof(first));
    uint32_t t = dev.total_sectors;
    // The volume's layout follows from its size alone.
    uint32_t f = uint32_t((uint64_t(t) + 32480) / 32770);
    // The comparison keeps the unsigned subtraction from wrapping on a volume too small to hold
    // any data. A cluster is 256 sectors, or 128 KiB.
    uint32_t by_data = t > 32 + f ? (t - 32 - f) / 256 : 0;
    // The cluster count is the smaller of what the table can describe (128 entries a sector) and
    // what the data area can hold. With t = 1000000, f is 31, the table allows 3968 and the data
    // 3906, so n is 3906. With t = 1016159, f is still 31 but the data would allow 3969, so the
    // table's 3968 wins.
    uint32_t n = std::min(128 * f, by_data);
    std::printf("Volume: first sector %" PRIu32 ", %" PRIu32 " sectors (%.1f MiB)\n", first, t, mib(uint64_t(t) * 512));
    std::printf("  allocation table: sector %" PRIu32 ", %" PRIu32 " sectors\n", dev.fat_start, f);
    std::printf("  clusters: %" PRIu32 " of 128 KiB, data from sector %" PRIu32 ", root directory cluster %" PRIu32
                "\n",
                n, 32 + f, dev.root_cluster);
    std::printf("  backup boot sector: %" PRIu32 "\n", dev.backup_boot);
}

struct FileCounts {
    uint64_t files = 0;
    uint64_t not_committed = 0;
};

FileCounts count_files(Card &card, const std::string &folder) {
    FileCounts counts;
    for_each_file(card, folder, false, [&](const FileEntry &entry) {
        ++counts.files;
        // The comparison adds 1 for an entry of size 0, the mark of a file never closed, and 0
        // otherwise.
        counts.not_committed += entry.size == 0;
    });
    return counts;
}

void print_folders(Card &card) {
    std::printf("Folders:\n  %-10s %9s %6s %13s %14s %14s\n", "NAME", "MAX FILES", "FILES", "NOT COMMITTED",
                "TOTAL BYTES", "FREE BYTES");
    for (const FolderInfo &folder : list_folders(card)) {
        // The counts come from walking the folder's entries; the limit and the byte figures come
        // from list_folders.
        FileCounts counts = count_files(card, folder.name);
        std::printf("  %-10s %9" PRIu32 " %6" PRIu64 " %13" PRIu64 " %14" PRIu64 " %14" PRIu64 "\n",
                    printable(folder.name).c_str(), folder.max_files, counts.files, counts.not_committed, folder.total,
                    folder.free);
    }
}

int run_info(const ParsedArgs &args) {
    const std::string &path = args.positional[0];
    Library library;
    // Probed before the table is read and printed, so a failure here leaves no half-finished
    // report.
    const uint32_t sectors = probe_card_disk(path);
    PartitionTable table = read_partition_table(path);
    std::printf("Device: %s, %" PRIu32 " sectors (%.1f MiB)\n", path.c_str(), sectors, mib(uint64_t(sectors) * 512));
    print_partitions(table);
    // Neither a partition table nor a bare volume: nothing on it is a card's.
    if (table.kind == PartitionTable::Kind::Blank)
        throw Failure(path + " is not a card: it has no partition table (no boot signature)");
    bool present = has_card_fs_slot(table);
    std::printf("Card file system partition: %s\n", present ? "present" : "absent");
    if (!present)
        return 0;
    Card card(path);
    print_volume(*card.dev());
    print_folders(card);
    return 0;
}

} // namespace

const Command kInfoCommand{"info", "show the partitions, volume and folders of a card", kHelp, {}, 1, 1, run_info};

} // namespace jektcli
