// A read-only consistency check of a card: it reads the card file system
// with a decoder of its own (so that it can judge the library) and never
// writes. Used by `jekt fsck` and by the tests as their judge.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jekt::check {

// Reads `count` 512-byte sectors at absolute sector `sector`; false on failure.
using SectorReader = std::function<bool(uint64_t sector, uint32_t count, uint8_t *out)>;

struct FolderSummary {
    std::string name;
    uint32_t files = 0;
    uint32_t not_committed = 0;
    uint32_t free_clusters = 0;
    uint32_t content_clusters = 0;
};

struct Report {
    bool unreadable = false;                // the card file system could not be read at all
    std::string error;                      // why, when unreadable
    std::vector<std::string> findings;      // one line each
    std::vector<std::string> not_committed; // "/FOLDER/NAME" of files never closed
    std::vector<FolderSummary> folders;

    int exit_code() const { return unreadable ? 2 : findings.empty() ? 0 : 1; }
    // "clean", "1 finding" or "N findings".
    std::string summary() const;
};

Report check_card(const SectorReader &read, uint64_t disk_sectors);
// Opens a device or image read-only and checks it.
Report check_card_path(const std::string &path);

} // namespace jekt::check
