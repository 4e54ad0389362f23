// Cards opened read-only, and what happens when this process then wants to
// write to one.
#pragma once

#include "objects.h"

namespace jekt {

bool disk_read_only(stDISK &disk);

// Opens the disk's device for writing in place of its read-only open and
// writes what was kept in memory (the repairs a read-only mount made), so
// the card matches what this process has believed of it. 0 or a code.
int make_writable(stDISK &disk);

} // namespace jekt
