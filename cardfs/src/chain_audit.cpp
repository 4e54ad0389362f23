#include "chain_audit.h"

#include "fat.h"
#include "geometry.h"
#include "jekt.h"
#include "log.h"

#include <algorithm>
#include <vector>

namespace jekt {
namespace {

std::vector<std::shared_ptr<stFILE>> files_of(stFOLD &f) {
    std::lock_guard<std::mutex> lock(f.list_lock);
    return {f.files.begin(), f.files.end()};
}

// Walks one file's chain and reports what cannot be believed; 0, or the
// code of a failed read.
int walk(stPART &p, stFOLD &f, stFILE &file, stCLUS_CHAIN &chain) {
    ChainWalk w;
    int rc = construct_file_cluster_chain(p, f, file.first_cluster, chain, &w);
    if (rc == JEKT_E_NO_CHAIN) {
        report_damaged_file(f, file, describe_chain(f, w));
        return 0;
    }
    if (rc == 0 && file.size > f.total_space)
        report_damaged_file(f, file, "size " + std::to_string(file.size) + " does not fit the folder");
    else if (rc == 0 && uint64_t(chain.clusters.size()) * kClusterBytes < file.size)
        report_damaged_file(f, file,
                            "size " + std::to_string(file.size) + " is larger than its chain of " +
                                std::to_string(chain.clusters.size()) + " clusters");
    return rc;
}

// Reclamation frees a file's clusters last to first, a table sector at a
// time. A sector torn while written frees the clusters of its first bytes
// and keeps the rest, so the chain stops short and its later clusters in
// that sector stay in use with nothing reaching them. Only in a folder
// whose every entry and chain can be believed: otherwise a cluster nothing
// reaches may hold a recording a damaged entry still points to.
int free_torn_leftovers(stPART &p, stFOLD &f, const std::vector<std::shared_ptr<stFILE>> &files,
                        const std::vector<uint8_t> &uses, uint32_t stopped_at) {
    if (f.undecodable_entries > 0 ||
        std::any_of(files.begin(), files.end(), [](const auto &file) { return !file->damage.empty(); }))
        return 0;
    const uint32_t first = stopped_at / kEntriesPerFatSector * kEntriesPerFatSector;
    stCLUS_CHAIN lost;
    lost.alloc();
    for (uint32_t c = first; c < first + kEntriesPerFatSector; ++c) {
        if (!in_content_area(f, c) || uses[c - f.n_fc_start_cluster] != 0)
            continue;
        uint32_t next = 0;
        if (int rc = get_next_cluster(p, c, &next))
            return rc;
        // Only what a chain holds: a value that is neither a next cluster nor
        // an end is no deleted file's, and is left as it is.
        const FatEntry kind = classify_entry(next, p.cluster_count);
        if (kind == FatEntry::Next || kind == FatEntry::End)
            lost.clusters.push_back(c);
    }
    if (lost.clusters.empty())
        return 0;
    log_info("[INFO]setup_folder_file_list, interrupted deletion left %zu clusters in use from cluster %u, freed\n",
             lost.clusters.size(), lost.clusters.front());
    return delete_file_fat_entries(p, lost);
}

} // namespace

void report_damaged_file(stFOLD &f, stFILE &file, const std::string &why) {
    log_error("[ERROR]damaged file /%s/%s: %s\n", f.name.c_str(), file.name.c_str(), why.c_str());
    if (file.damage.empty())
        file.damage = why;
}

int audit_folder_chains(stPART &p, stFOLD &f, uint32_t deletion_stopped_at) {
    const auto files = files_of(f);
    std::vector<uint8_t> uses(f.n_fc_clusters);
    bool shared = false;
    stCLUS_CHAIN chain;
    chain.alloc();
    for (const auto &file : files) {
        if (int rc = walk(p, f, *file, chain))
            return rc;
        for (uint32_t c : chain.clusters) {
            uint8_t &n = uses[c - f.n_fc_start_cluster];
            shared = shared || n > 0;
            n = uint8_t(n < 2 ? n + 1 : 2);
        }
    }
    if (!shared)
        return deletion_stopped_at ? free_torn_leftovers(p, f, files, uses, deletion_stopped_at) : 0;
    // Cross-linked files: each keeps only the clusters before its first
    // shared one as its own.
    for (const auto &file : files) {
        construct_file_cluster_chain(p, f, file->first_cluster, chain, nullptr);
        for (size_t i = 0; i < chain.clusters.size(); ++i) {
            uint32_t c = chain.clusters[i];
            if (uses[c - f.n_fc_start_cluster] > 1) {
                file->own_clusters = uint32_t(i);
                report_damaged_file(f, *file, "cluster " + std::to_string(c) + " is shared with another file");
                break;
            }
        }
    }
    return 0;
}

} // namespace jekt
