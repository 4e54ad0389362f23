// The partition's open-file records: one per open file, shared by every open
// of that file, found by the file's handle.
#pragma once

#include "objects.h"

#include <memory>
#include <string>

namespace jekt {

std::shared_ptr<stOPEN_FILE> find_open_file(stPART &p, int32_t fd);
// The record of an open file of that folder and name, if any.
std::shared_ptr<stOPEN_FILE> find_open_file_by_name(stPART &p, const stFOLD &f, const std::string &name);
// The record of the file, created with `mode` when there is none; null when
// the file is being deleted. A created record comes back with its io lock
// held, for the caller to release once it is set up.
std::shared_ptr<stOPEN_FILE> register_open_file(stPART &p, const std::shared_ptr<stFILE> &file, uint8_t mode,
                                                bool *created);
void unlink_open_file(stPART &p, const std::shared_ptr<stOPEN_FILE> &rec);
bool is_open_for_writing(stPART &p, const stFILE &file);

// Deletion of a file ends every handle on it first, after the call in
// progress on each; aborting lets the file be opened again.
void begin_file_deletion(stPART &p, stFILE &file);
void abort_file_deletion(stPART &p, stFILE &file);

} // namespace jekt
