// Folders and their files: the ring of file entries (head = oldest file,
// tail = newest), single-entry operations through the folder's one-sector
// entry cache, and the deletion of one file.
#pragma once

#include "objects.h"

#include <memory>
#include <string>

namespace jekt {

// Partition-relative sector of ring slot k.
inline uint64_t entry_sector(const stPART &p, const stFOLD &f, uint32_t slot) {
    return uint64_t(p.data_start) + f.sector_offset + slot / 4;
}
int32_t ring_count(const stFOLD &f, int32_t head, int32_t tail);
uint32_t free_slots(stFOLD &f);
// Head, tail and free slots at one moment, for the trace lines.
struct RingState {
    int32_t head, tail;
    int free;
};
RingState ring_state(stFOLD &f);

// Folder geometry from its start cluster, cluster count and maximum files.
void compute_folder_geometry(stFOLD &f);

// Caller holds the entry lock. Loads the slot's sector into the entry cache.
int load_entry_sector(stPART &p, stFOLD &f, uint32_t slot);
inline uint8_t *cached_entry(stFOLD &f, uint32_t slot) {
    return f.entry_cache + (slot % 4) * 128;
}

int find_free_file_entry(stPART &p, stFOLD &f, uint32_t *slot);
int create_file_entry(stPART &p, stFOLD &f, const char *name, uint32_t first_cluster, uint32_t slot,
                      uint8_t *entry_out);
int write_file_entry(stPART &p, stFOLD &f, uint32_t slot, const uint8_t *entry);
int write_file_entry_dirty(stPART &p, stFOLD &f, uint32_t slot);
int delete_file_entry(stPART &p, stFOLD &f, const std::shared_ptr<stFILE> &file);
// Deletes one file: its handles, clusters, entry and object; then the callback.
int delete_file(stPART &p, stFOLD &f, const std::shared_ptr<stFILE> &file, uint64_t *freed);

std::shared_ptr<stFILE> create_file_object(stFOLD &f, const std::string &name, uint32_t first_cluster, uint32_t slot,
                                           const uint8_t *entry);
std::shared_ptr<stFILE> find_file_object(stFOLD &f, const std::string &name);
std::shared_ptr<stFILE> oldest_file(stFOLD &f);
std::shared_ptr<stFILE> newest_file(stFOLD &f);
// A file that is on the card but not in the list, found by its name.
std::shared_ptr<stFILE> generate_file_object(stPART &p, stFOLD &f, const std::string &name);
stFOLD *get_folder_object(stPART &p, const std::string &name);

} // namespace jekt
