// Reading a card file in large requests. A card answers every request only
// after a delay of its own (milliseconds on a slow card), so the small reads
// of a demuxer (32 KiB each) would cost more in delays than in bytes. A read
// that carries on from where the last one ended fetches the stretch of
// consecutive clusters from there, up to kReadAheadBytes, in one device
// request, and the reads that follow are served from it. A read after a jump
// goes to the card as it is: a reader hopping through a file (the telemetry
// reader) must not pay for a whole stretch per hop.
//
// It sits here rather than in the player's file bridge because every reader
// of a card file comes through this read: the player, the telemetry reader,
// the recovery, the backup, `jekt get`, the parts of `jekt mount` that are
// not spliced from the device, and other programs on the library. A record
// serves every open of its file, so two readers of one file share what was
// fetched.
#pragma once

#include "objects.h"

namespace jekt {

inline constexpr uint32_t kReadAheadBytes = 1u << 20;

// read_file through the record's read-ahead. The caller holds rec.io.
int read_ahead(stPART &p, stOPEN_FILE &rec, uint8_t *buffer, uint32_t size);

// Forgets what was fetched: the file is about to change.
void drop_read_ahead(stOPEN_FILE &rec);

} // namespace jekt
