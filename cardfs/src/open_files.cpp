/*
 * Keeps the partition's list of open-file records, with every walk and change of the list made
 * under open_lock. Lookups hand out shared pointers, so a record stays valid after it leaves the
 * list, though a deletion may have marked it dead since. Publishing and deletion agree through the
 * file's deleting flag, which is set and tested under that same lock.
 */
#include "open_files.h"

#include <vector>

namespace jekt {

std::shared_ptr<stOPEN_FILE> find_open_file(stPART &p, int32_t fd) {
    std::lock_guard<std::mutex> lock(p.open_lock);
    for (auto &rec : p.open_files)
        if (rec->file->fd == fd)
            return rec;
    return nullptr;
}

std::shared_ptr<stOPEN_FILE> find_open_file_by_name(stPART &p, const stFOLD &f, const std::string &name) {
    std::lock_guard<std::mutex> lock(p.open_lock);
    for (auto &rec : p.open_files)
        if (rec->file->folder == &f && rec->file->name == name)
            return rec;
    return nullptr;
}

std::shared_ptr<stOPEN_FILE> find_open_record(stPART &p, const stFILE &file) {
    std::lock_guard<std::mutex> lock(p.open_lock);
    for (auto &rec : p.open_files)
        if (rec->file.get() == &file)
            return rec;
    return nullptr;
}

std::shared_ptr<stOPEN_FILE> publish_open_file(stPART &p, const std::shared_ptr<stOPEN_FILE> &rec) {
    std::lock_guard<std::mutex> lock(p.open_lock);
    if (rec->file->deleting)
        return nullptr;
    for (auto &other : p.open_files)
        if (other->file == rec->file)
            return other;
    p.open_files.push_back(rec);
    return rec;
}

void unlink_open_file(stPART &p, const std::shared_ptr<stOPEN_FILE> &rec) {
    std::lock_guard<std::mutex> lock(p.open_lock);
    p.open_files.remove(rec);
}

bool is_open_for_writing(stPART &p, const stFILE &file) {
    std::lock_guard<std::mutex> lock(p.open_lock);
    for (auto &rec : p.open_files)
        if (rec->file.get() == &file && rec->mode == 2)
            return true;
    return false;
}

void begin_file_deletion(stPART &p, stFILE &file) {
    std::vector<std::shared_ptr<stOPEN_FILE>> victims;
    {
        // Setting the flag and emptying the list under one lock leaves no gap: a racing publish is
        // either already listed and collected here, or finds the flag set and gets null.
        std::lock_guard<std::mutex> lock(p.open_lock);
        file.deleting = true;
        for (auto it = p.open_files.begin(); it != p.open_files.end();) {
            if ((*it)->file.get() == &file) {
                victims.push_back(*it);
                it = p.open_files.erase(it);
            } else {
                ++it;
            }
        }
    }
    // open_lock is released by now, so waiting for a call in progress on one record does not hold
    // up lookups of other files.
    for (auto &rec : victims) {
        std::lock_guard<std::mutex> io(rec->io);
        rec->dead = true;
    }
}

// Only clears the flag: records already taken off the list stay dead, so the file needs a new
// open.
void abort_file_deletion(stPART &p, stFILE &file) {
    std::lock_guard<std::mutex> lock(p.open_lock);
    file.deleting = false;
}

} // namespace jekt
