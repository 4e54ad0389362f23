// Volume geometry, derived from the partition's sector count alone:
// 512-byte sectors, 128 KiB clusters, 32 reserved sectors, one allocation
// table of F sectors, then cluster 2 (the root directory) and the folders.
#pragma once

#include <cstdint>
#include <ctime>

namespace jekt {

struct Geometry {
    uint32_t total_sectors = 0; // T
    uint32_t fat_sectors = 0;   // F
    uint32_t clusters = 0;      // N: clusters 2 .. N + 1
    uint32_t data_start = 0;    // partition-relative sector of cluster 2 = 32 + F
};

constexpr uint32_t kFatStart = 32;
constexpr uint32_t kEntriesPerFatSector = 128;

inline Geometry compute_geometry(uint32_t total_sectors) {
    Geometry g;
    g.total_sectors = total_sectors;
    g.fat_sectors = uint32_t((uint64_t(total_sectors) + 32480) / 32770);
    g.data_start = kFatStart + g.fat_sectors;
    uint64_t data_bound = total_sectors > g.data_start ? (total_sectors - g.data_start) / 256 : 0;
    uint64_t table_bound = uint64_t(128) * g.fat_sectors;
    g.clusters = uint32_t(data_bound < table_bound ? data_bound : table_bound);
    return g;
}

// FAT encodings of the local time.
inline uint16_t fat_date(const std::tm &t) {
    return uint16_t(((t.tm_year + 1900 - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}
inline uint16_t fat_time(const std::tm &t) {
    return uint16_t((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}
inline std::tm local_now() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

} // namespace jekt
