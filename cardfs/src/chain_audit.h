// The mount's look at every chain of a folder: a file whose chain cannot be
// believed (it leaves the folder, loops, is shorter than the size, or shares
// clusters with another file) is reported and marked, so that reading it
// fails with the reason and deleting it frees only clusters that are its own.
#pragma once

#include "objects.h"

namespace jekt {

// 0, or the code of a failed read of the allocation table. `deletion_stopped_at`
// (0: none) is where the mount found a deletion a power cut interrupted: the
// clusters of that table sector that are in use but no file reaches are the
// deleted file's, left by a torn write of the sector, and are freed.
int audit_folder_chains(stPART &p, stFOLD &f, uint32_t deletion_stopped_at = 0);

// Logs "[ERROR]damaged file /FOLDER/NAME: why" and marks the file.
void report_damaged_file(stFOLD &f, stFILE &file, const std::string &why);

} // namespace jekt
