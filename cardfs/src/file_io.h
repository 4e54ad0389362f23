// Reading, writing, positioning and closing through an open-file record.
// The caller holds the record's io lock.
#pragma once

#include "objects.h"

namespace jekt {

int read_file(stPART &p, stOPEN_FILE &rec, uint8_t *buffer, uint32_t size);
// The same straight from the device, without the read-ahead.
int read_chain(stPART &p, stOPEN_FILE &rec, uint8_t *buffer, uint32_t size);
int write_file(stPART &p, stOPEN_FILE &rec, const uint8_t *buffer, uint32_t size);
int seek_file(stOPEN_FILE &rec, int origin, int32_t offset);
int close_file(stPART &p, stOPEN_FILE &rec);

} // namespace jekt
