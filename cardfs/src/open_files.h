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
// The open record of a file, if any.
std::shared_ptr<stOPEN_FILE> find_open_record(stPART &p, const stFILE &file);
// Adds a record that is fully set up, unless another open of the same file
// came first (that record is returned) or the file is being deleted (null).
std::shared_ptr<stOPEN_FILE> publish_open_file(stPART &p, const std::shared_ptr<stOPEN_FILE> &rec);
void unlink_open_file(stPART &p, const std::shared_ptr<stOPEN_FILE> &rec);
bool is_open_for_writing(stPART &p, const stFILE &file);

// Deletion of a file ends every handle on it first, after the call in
// progress on each; aborting lets the file be opened again.
void begin_file_deletion(stPART &p, stFILE &file);
void abort_file_deletion(stPART &p, stFILE &file);

} // namespace jekt
