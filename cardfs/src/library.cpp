#include "library.h"
#include "read_only.h"

#include "log.h"
#include "partition_table.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

namespace jekt {
namespace {

struct Library {
    std::mutex lock;       // disk list and started flag
    std::mutex setup_lock; // one disk setup at a time, so a name is set up once
    bool started = false;
    std::list<std::shared_ptr<stDISK>> disks;
    std::atomic<CL_Marl_File_Delete_Cb> callback{nullptr};

    std::mutex handle_lock;
    std::unordered_map<uint32_t, std::shared_ptr<stPART>> partitions;
    uint32_t next_partition = 0;
    std::atomic<int32_t> next_fd{0};
    std::atomic<uint32_t> next_folder{0};
};

Library &lib() {
    static Library *instance = new Library; // never destroyed: calls may come late at exit
    return *instance;
}

void unmount(stDISK &disk) {
    std::shared_ptr<stPART> part;
    {
        std::lock_guard<std::mutex> lock(disk.part_lock);
        part = disk.partition.lock();
        disk.partition.reset();
    }
    if (part)
        unregister_partition(part->handle);
}

} // namespace

bool library_started() {
    std::lock_guard<std::mutex> lock(lib().lock);
    return lib().started;
}

std::shared_ptr<stDISK> find_disk(const std::string &name) {
    std::lock_guard<std::mutex> lock(lib().lock);
    for (auto &d : lib().disks)
        if (d->name == name)
            return d;
    return nullptr;
}

int find_or_setup_disk(const char *name, DiskUse use, std::shared_ptr<stDISK> *out) {
    if (!name || !library_started())
        return JEKT_E_OPEN;
    std::lock_guard<std::mutex> setup(lib().setup_lock);
    if ((*out = find_disk(name)))
        return use == DiskUse::write ? make_writable(**out) : 0;
    return setup_disk_info(name, use == DiskUse::read, out);
}

void link_disk(const std::shared_ptr<stDISK> &disk) {
    std::lock_guard<std::mutex> lock(lib().lock);
    lib().disks.push_back(disk);
}

void share_unless_mounted(stDISK &disk) {
    bool mounted;
    {
        std::lock_guard<std::mutex> parts(disk.part_lock);
        mounted = !disk.partition.expired();
    }
    std::lock_guard<std::mutex> io(disk.io_lock);
    if (!mounted && disk.device)
        disk.device->share();
}

void release_disk(const std::shared_ptr<stDISK> &disk) {
    unmount(*disk);
    std::lock_guard<std::mutex> lock(lib().lock);
    lib().disks.remove(disk);
}

uint32_t register_partition(const std::shared_ptr<stPART> &part) {
    Library &l = lib();
    std::lock_guard<std::mutex> lock(l.handle_lock);
    do {
        l.next_partition = l.next_partition >= 0x7FFFFFF0u ? 1 : l.next_partition + 1;
    } while (l.partitions.count(l.next_partition));
    l.partitions[l.next_partition] = part;
    part->handle = l.next_partition;
    return l.next_partition;
}

void unregister_partition(uint32_t handle) {
    std::lock_guard<std::mutex> lock(lib().handle_lock);
    lib().partitions.erase(handle);
}

std::shared_ptr<stPART> partition_of(const stDEV_DESC *dev) {
    if (!dev)
        return nullptr;
    uint32_t handle;
    std::memcpy(&handle, dev, sizeof handle);
    if (handle == 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(lib().handle_lock);
    auto it = lib().partitions.find(handle);
    return it == lib().partitions.end() ? nullptr : it->second;
}

int32_t next_file_handle() {
    // Never 0 or -1; unique for the life of the process until it wraps.
    int32_t fd = lib().next_fd.fetch_add(1) + 1;
    while (fd <= 0) {
        int32_t expected = fd;
        lib().next_fd.compare_exchange_strong(expected, 0);
        fd = lib().next_fd.fetch_add(1) + 1;
    }
    return fd;
}

uint32_t next_folder_handle() {
    uint32_t h = lib().next_folder.fetch_add(1) + 1;
    return h == 0 || h == UINT32_MAX ? next_folder_handle() : h;
}

CL_Marl_File_Delete_Cb delete_callback() {
    return lib().callback.load();
}

} // namespace jekt

using namespace jekt;

extern "C" {

JEKT_API void *fptr_file_delete_cb = nullptr;

JEKT_API int CL_Marl_Start(void) {
    std::lock_guard<std::mutex> lock(lib().lock);
    if (lib().started) {
        log_info("[INFO], CL_Marl_Start, already started\n");
        return 0;
    }
    lib().started = true;
    lib().callback = nullptr;
    return 0;
}

JEKT_API int CL_Marl_Stop(void) {
    std::list<std::shared_ptr<stDISK>> disks;
    {
        std::lock_guard<std::mutex> lock(lib().lock);
        if (!lib().started) {
            log_info("[INFO], CL_Marl_Stop, already stopped\n");
            return 0;
        }
        lib().started = false;
        disks.swap(lib().disks);
    }
    // A device still open is unmounted with its disk: every table and entry
    // change is already on the card, only an open write's size stays uncommitted.
    for (auto &d : disks)
        unmount(*d);
    return 0;
}

JEKT_API CL_Marl_File_Delete_Cb CL_Marl_File_Delete_Callback_Register(CL_Marl_File_Delete_Cb cb) {
    lib().callback = cb;
    return cb;
}

JEKT_API int CL_Marl_Get_Partition_Info(...) {
    return 0;
}
JEKT_API int CL_Marl_Get_FAT32_Partition(...) {
    return 0;
}
JEKT_API int CL_Marl_Get_Marl_Partition(...) {
    return 0;
}
JEKT_API int CL_Marl_Get_Available_Partition(...) {
    return 0;
}
JEKT_API int CL_Marl_Fwrite_Header_Update(...) {
    return 0;
}
JEKT_API int CL_Marl_Get_Finfo_with_Fname(...) {
    return 0;
}

} // extern "C"
