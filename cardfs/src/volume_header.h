// What the volume says of itself, against what the partition table says of
// it: a card whose layouts disagree is refused, since reading it by the one
// would put every file's bytes where the other does not.
#pragma once

#include "objects.h"

namespace jekt {

// The volume's boot sector, where it has one, against the partition's size:
// 0, or JEKT_E_PARTITION_SETUP after a "[ERROR]refused card: ..." line.
int check_boot_sector(stPART &p);
// The folder table's own mark and its count of folders (1 .. max).
// 0, or a code after a "[ERROR]refused card: ..." line.
int check_folder_table(const uint8_t *fsinfo, uint32_t max_folders);
// Logs why a card is refused, in words the tools show.
void log_refusal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace jekt
