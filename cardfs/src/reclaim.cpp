#include "reclaim.h"

#include "folder.h"
#include "log.h"
#include "open_files.h"

#include <cstring>

namespace jekt {
namespace {

constexpr size_t kGroupPrefix = 15;
constexpr uint32_t kMinFreeSlots = 10;

bool same_group(const std::string &a, const std::string &b) {
    return a.compare(0, kGroupPrefix, b, 0, kGroupPrefix) == 0;
}

void log_garcol(stFOLD &f, const stFILE &file) {
    const RingState ring = ring_state(f);
    log_info("[JEKT]GarCol, Folder:%s, File:%s, free_space:%llu, hdr:%d, tail:%d, free:%d\n", f.name.c_str(),
             file.name.c_str(), (unsigned long long)f.free_space, ring.head, ring.tail, ring.free);
}

// The oldest file, unless there is none or it is still being written: a
// recording in progress is never pulled from under its writer.
std::shared_ptr<stFILE> next_victim(stPART &p, stFOLD &f) {
    auto file = oldest_file(f);
    return file && !is_open_for_writing(p, *file) ? file : nullptr;
}

} // namespace

uint64_t folder_reserve(const std::string &name) {
    if (name == "DATA" || name == "PHOTO")
        return 10ull * 1024 * 1024;
    if (name == "EVENT" || name == "PARKED")
        return 100ull * 1024 * 1024;
    return 200ull * 1024 * 1024;
}

int verify_fold_space_ex(stPART &p, stFOLD &f) {
    std::lock_guard<std::mutex> space(f.space_lock);
    const uint64_t reserve = folder_reserve(f.name);
    if (f.free_space > reserve && free_slots(f) > kMinFreeSlots)
        return 0;
    // When the list runs empty (or reaches a file being written) reclamation
    // stops; the write goes on while the folder has free clusters.
    auto file = next_victim(p, f);
    if (file)
        log_garcol(f, *file);
    while (file) {
        const std::string group = file->name;
        for (;;) {
            uint64_t freed = 0;
            int rc = delete_file(p, f, file, &freed);
            if (rc != 0) {
                log_error("[ERROR]verify_fold_space_ex, delete_file failed\n");
                return rc;
            }
            f.free_space += freed;
            file = next_victim(p, f);
            if (!file)
                return 0;
            log_garcol(f, *file);
            if (!same_group(group, file->name))
                break;
        }
        if (f.free_space > reserve)
            return 0;
    }
    return 0;
}

} // namespace jekt
