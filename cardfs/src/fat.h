// The allocation table: one 32-bit entry per cluster (low 28 bits count),
// reached through the partition's one-sector write-through cache, and the
// rotating allocation inside a folder's file-content area.
#pragma once

#include "objects.h"

#include <string>

namespace jekt {

constexpr uint32_t kEntryMask = 0x0FFFFFFF;
constexpr uint32_t kEndOfChain = 0x0FFFFFF8;

enum class FatEntry { Free, Next, End, Invalid };
// What an entry value means on a volume of N clusters; a next cluster outside
// 2 .. N + 1 cannot belong to a chain and counts as invalid.
FatEntry classify_entry(uint32_t value, uint32_t clusters);

// 0 and the entry's low 28 bits, or the read's code.
int get_next_cluster(stPART &p, uint32_t cluster, uint32_t *value);
// Marks the cluster as the end of its chain.
int write_fat_entry(stPART &p, uint32_t cluster);
// A free cluster for a new file's first cluster (table unchanged), or 37.
int find_free_fcon_fat_entry(stPART &p, stFOLD &f, uint32_t *cluster);
// The next cluster of a growing file, already linked behind `current`.
int get_next_free_cluster(stPART &p, stFOLD &f, uint32_t current, uint32_t *cluster);
// Chains `count` clusters from `start` (a folder's file-entry area).
int write_folder_file_entry_fat_chain(stPART &p, uint32_t start, uint32_t count);
// How a file's chain ends. Anything but End or Free is damage: the chain
// cannot be believed past the clusters walked.
enum class ChainEnd { End, Free, BadFirst, Leaves, Loops, TooLong };
struct ChainWalk {
    ChainEnd end = ChainEnd::End;
    uint32_t at = 0;   // the last cluster walked (BadFirst: the first cluster)
    uint32_t next = 0; // its table entry
};
// Why a damaged chain cannot be believed, for the log and the tools.
std::string describe_chain(const stFOLD &f, const ChainWalk &walk);
bool in_content_area(const stFOLD &f, uint32_t cluster);

// Fills the chain from the table without changing anything. Every cluster
// must lie in the folder's content area and appear once (so no chain is
// longer than the area) and no more than a file can hold. 0 for a chain that
// ends (End or Free); 29 for damage, with the clusters that can be believed
// in the chain; or the read's code.
int construct_file_cluster_chain(stPART &p, const stFOLD &f, uint32_t first, stCLUS_CHAIN &chain, ChainWalk *walk);
// Marks the last cluster of a chain that ran into a free cluster as its end
// (a recording cut by power loss). 0, or the write's code.
int close_open_chain(stPART &p, const stCLUS_CHAIN &chain);
// Frees every cluster of the chain.
int delete_file_fat_entries(stPART &p, const stCLUS_CHAIN &chain);
// Counts free, valid and other entries of the folder's file-content area.
int count_content_entries(stPART &p, stFOLD &f);

} // namespace jekt
