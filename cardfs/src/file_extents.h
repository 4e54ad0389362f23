// Where the bytes of a file open for reading lie on its device.
#pragma once

#include "jekt.h"
#include "objects.h"

namespace jekt {

// Up to `max` runs of [offset, offset + length) cut at the file's size (see
// CL_Marl_Get_FileExtents). The caller holds the record's io lock.
int file_extents(stPART &p, const stOPEN_FILE &rec, uint64_t offset, uint64_t length, stFILE_EXTENT *out, int max);

} // namespace jekt
