// The mount's look at every chain of a folder: a file whose chain cannot be
// believed (it leaves the folder, loops, is shorter than the size, or shares
// clusters with another file) is reported and marked, so that reading it
// fails with the reason and deleting it frees only clusters that are its own.
#pragma once

#include "objects.h"

namespace jekt {

// 0, or the code of a failed read of the allocation table.
int audit_folder_chains(stPART &p, stFOLD &f);

// Logs "[ERROR]damaged file /FOLDER/NAME: why" and marks the file.
void report_damaged_file(stFOLD &f, stFILE &file, const std::string &why);

} // namespace jekt
