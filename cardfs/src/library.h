// The library state: started or not, its disk objects, the handle tables that
// turn 32-bit handles into objects, and the file-deleted callback.
#pragma once

#include "jekt.h"
#include "objects.h"

#include <memory>
#include <string>

namespace jekt {

bool library_started();

// The disk object of that name, or null.
std::shared_ptr<stDISK> find_disk(const std::string &name);
// What a call does with a disk. A disk set up for reading is opened
// read-only; one this process already has is used as it is, except that a
// writing call first makes a read-only one writable (make_writable).
enum class DiskUse { read, write };
// The disk object of that name, set up first when it is missing.
// 0 and the disk, or the setup's code.
int find_or_setup_disk(const char *name, DiskUse use, std::shared_ptr<stDISK> *out);
// A disk stays known until the library stops; after a change made by name
// (partitions, format) with nothing mounted on it, its write lock goes back
// to shared so other processes are not kept from the card for that long.
void share_unless_mounted(stDISK &disk);
// Links a newly set-up disk object into the list.
void link_disk(const std::shared_ptr<stDISK> &disk);
// Unmounts the disk's partition (its handles stop working) and unlinks it.
void release_disk(const std::shared_ptr<stDISK> &disk);

// Partition handles as they stand in stDEV_DESC.
uint32_t register_partition(const std::shared_ptr<stPART> &part);
void unregister_partition(uint32_t handle);
// The mounted partition a descriptor names, or null (null, stale or forged).
std::shared_ptr<stPART> partition_of(const stDEV_DESC *dev);

int32_t next_file_handle();
uint32_t next_folder_handle();

CL_Marl_File_Delete_Cb delete_callback();

} // namespace jekt
