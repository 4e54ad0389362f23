/*
 * Holds a volume's own records against its partition entry and turns away a card whose layouts
 * conflict. The boot sector check reads from the disk itself, while the folder table check works
 * on bytes the caller has already read. Both explain a mismatch through log_refusal before they
 * return a nonzero code.
 */
#include "volume_header.h"

#include "bytes.h"
#include "disk.h"
#include "geometry.h"
#include "jekt.h"
#include "log.h"

#include <cstdarg>
#include <cstdio>

namespace jekt {

constexpr uint32_t kFolderTableMark = 0x41615252;

// Text beyond 399 characters is cut. It reaches log_error as an argument, so a percent sign in it
// is not read as a format.
void log_refusal(const char *fmt, ...) {
    char why[400];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(why, sizeof why, fmt, args);
    va_end(args);
    log_error("[ERROR]refused card: %s\n", why);
}

int check_boot_sector(stPART &p) {
    uint8_t s[512];
    if (int rc = read_sectors(*p.disk, 1, s, p.first_sector); rc != 0)
        return rc;
    // A slot never formatted has no boot sector; its folder table says so.
    const bool boot = s[0] == 0xEB && s[2] == 0x90 && s[510] == 0x55 && s[511] == 0xAA;
    if (!boot)
        return 0;
    // FAT32 keeps its total sector count at byte 32 and its allocation table size, in sectors, at
    // byte 36.
    const uint32_t sectors = le32(s + 32), fat = le32(s + 36);
    if (sectors == p.sectors && fat == p.fat_size)
        return 0;
    log_refusal("the partition table gives the card file system %u sectors, its boot sector %u (allocation table: "
                "%u sectors, the boot sector says %u); the two layouts disagree",
                unsigned(p.sectors), unsigned(sectors), unsigned(p.fat_size), unsigned(fat));
    return JEKT_E_PARTITION_SETUP;
}

int check_folder_table(const uint8_t *fsinfo, uint32_t max_folders) {
    const uint32_t count = le32(fsinfo + 4);
    if (le32(fsinfo) != kFolderTableMark) {
        log_refusal("the folder table (sector 1 of the card file system) is damaged or was never written");
        return JEKT_E_OPEN;
    }
    // With max_folders 8, counts 1 to 8 pass, 0 gives JEKT_E_OPEN and 9 gives
    // JEKT_E_TOO_MANY_FOLDERS.
    if (count == 0 || count > max_folders) {
        log_refusal("the folder table holds %u folders (1 to %u are possible)", unsigned(count), unsigned(max_folders));
        return count == 0 ? JEKT_E_OPEN : JEKT_E_TOO_MANY_FOLDERS;
    }
    return 0;
}

} // namespace jekt
