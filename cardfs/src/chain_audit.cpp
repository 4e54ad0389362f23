#include "chain_audit.h"

#include "fat.h"
#include "jekt.h"
#include "log.h"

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

} // namespace

void report_damaged_file(stFOLD &f, stFILE &file, const std::string &why) {
    log_error("[ERROR]damaged file /%s/%s: %s\n", f.name.c_str(), file.name.c_str(), why.c_str());
    if (file.damage.empty())
        file.damage = why;
}

int audit_folder_chains(stPART &p, stFOLD &f) {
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
        return 0;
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
