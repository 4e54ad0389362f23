// Space reclamation: a folder that runs short of space or of entry slots
// loses its oldest recordings, one group (same first 15 characters) at a time.
#pragma once

#include "objects.h"

namespace jekt {

uint64_t folder_reserve(const std::string &folder_name);
// 0, or the code of a failed deletion.
int verify_fold_space_ex(stPART &p, stFOLD &f);

} // namespace jekt
