// Mounting a card file system partition: the partition object, the folders
// from the folder table and the root directory, each folder's ring and file
// list, its allocation cursor and its free space.
#pragma once

#include "objects.h"

#include <memory>

namespace jekt {

int setup_partition_info(const char *volume, const std::shared_ptr<stDISK> &disk, std::shared_ptr<stPART> *out);
// 0, 36 (the last folder holds no files) or a code.
int setup_root_folder_info(stPART &p);
int setup_folder_file_list(stPART &p, stFOLD &f);
int setup_folder_fat_entry(stPART &p, stFOLD &f);

} // namespace jekt
