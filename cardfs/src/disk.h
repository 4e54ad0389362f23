// Sector transfers on a disk object, and the preparation of its device.
#pragma once

#include "objects.h"

namespace jekt {

// count x 512 bytes at absolute sector `sector`. 0, or 5/40/41 (read), 5/40/42 (write).
int read_sectors(stDISK &disk, uint32_t count, void *buffer, uint64_t sector);
int write_sectors(stDISK &disk, uint32_t count, const void *buffer, uint64_t sector);

// The system's reason (errno value) of this thread's last failed transfer
// since clear_device_error(); 0 when none failed.
void clear_device_error();
int last_device_error();

// Opens the device named by disk.name and learns its size. 0 or a code.
int initialize_disk_handle(stDISK &disk, bool read_only);
// After a change of the partition table.
void reread_partition_table(stDISK &disk);

} // namespace jekt
