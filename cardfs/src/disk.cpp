/*
 * Turns sector reads and writes into byte transfers on a Device. initialize_disk_handle() must
 * succeed first, as it opens the device and records its size. Reads and writes then share
 * transfer(), which runs one at a time under the disk's io_lock and takes its messages and error
 * code from a Direction. The errno behind a failure is kept per thread, so it must be asked for on
 * the thread that made the call.
 */
#include "disk.h"

#include "jekt.h"
#include "log.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <thread>

namespace jekt {
namespace {

thread_local int t_device_error = 0;

bool not_ready(long long result) {
    return result == -ENOMEDIUM || result == -EAGAIN;
}
bool unreachable(long long result) {
    return result == -ESPIPE || result == -EOVERFLOW;
}

struct Direction {
    bool write;
    const char *invalid_handle, *seek_failed, *count_failed, *failed;
    int code;
};

const Direction kRead{false,
                      "[ERROR]read_sectors, invalid handle, sector:%d\n",
                      "[ERROR]read_sectors, SetFilePointer failed, sector:%d\n",
                      "[ERROR]read_sectors, ReadFile bytes count failed, sector:%d, %d, %d, %d\n",
                      "[ERROR]read_sectors, ReadFile failed, sector:%d, %d\n",
                      JEKT_E_READ};
const Direction kWrite{true,
                       "[ERROR]write_sectors, invalid handle, sector:%d\n",
                       "[ERROR]write_sectors, SetFilePointer failed, sector:%d\n",
                       "[ERROR]write_sectors, WriteFile bytes count failed, sector:%d, %d, %d, %d\n",
                       "[ERROR]write_sectors, WriteFile failed, sector:%d, %d\n",
                       JEKT_E_WRITE};

int transfer(const Direction &d, stDISK &disk, uint32_t count, void *buffer, uint64_t sector) {
    if (!disk.device) {
        log_error(d.invalid_handle, int(sector));
        return JEKT_E_NO_HANDLE;
    }
    const size_t bytes = size_t(count) * kSectorSize;
    std::lock_guard<std::mutex> lock(disk.io_lock);
    // Only a process that has the card alone may change it.
    if (d.write && (t_device_error = disk.device->lock(CardAccess::exclusive)) != 0) {
        log_error("[ERROR]write_sectors, the card is in use by %s\n", disk.device->holder().c_str());
        return d.code;
    }
    // Only a device that is not ready is tried again, at most three times with 100 ms between, and
    // io_lock stays held meanwhile. Other failures return at once.
    for (int attempt = 1;; ++attempt) {
        long long r = d.write ? disk.device->write_at(sector * kSectorSize, buffer, bytes)
                              : disk.device->read_at(sector * kSectorSize, buffer, bytes);
        if (r == static_cast<long long>(bytes))
            return 0;
        if (unreachable(r)) {
            log_error(d.seek_failed, int(sector));
            return JEKT_E_SEEK;
        }
        if (r >= 0) {
            log_error(d.count_failed, int(sector), 0, int(bytes), int(r));
            // A short transfer comes with no errno, so EIO is recorded in its place.
            t_device_error = EIO;
            return d.code;
        }
        log_error(d.failed, int(sector), int(-r));
        if (!not_ready(r) || attempt >= 3) {
            t_device_error = int(-r);
            return d.code;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

// Call this before an operation whose error will be queried: a read that succeeds leaves an
// earlier value standing.
void clear_device_error() {
    t_device_error = 0;
}
int last_device_error() {
    return t_device_error;
}

int read_sectors(stDISK &disk, uint32_t count, void *buffer, uint64_t sector) {
    return transfer(kRead, disk, count, buffer, sector);
}

int write_sectors(stDISK &disk, uint32_t count, const void *buffer, uint64_t sector) {
    // Casting const away is sound because kWrite hands the buffer only to write_at(), which takes
    // it as const.
    return transfer(kWrite, disk, count, const_cast<void *>(buffer), sector);
}

int initialize_disk_handle(stDISK &disk, bool read_only) {
    int err = 0;
    disk.device = open_device(disk.name, &err, read_only);
    if (!disk.device) {
        log_error("[ERROR]initialize_disk_handle, CreateFileA failed, dev_name:%s\n", disk.name.c_str());
        return JEKT_E_OPEN;
    }
    uint64_t bytes = 0;
    uint32_t sector_size = 0;
    err = disk.device->geometry(&bytes, &sector_size);
    if (err != 0 || sector_size == 0) {
        log_error("[ERROR]initialize_disk_handle, DeviceIoControl::IOCTL_DISK_GET_DRIVE_GEOMETRY failed, %d\n", err);
        return JEKT_E_OPEN;
    }
    // Sector numbers are 32-bit on the card: a larger device is used up to
    // the last sector they reach, never wrapped round to a small one.
    disk.disk_size = static_cast<uint32_t>(std::min<uint64_t>(bytes / sector_size, UINT32_MAX));
    disk.part_limit = disk.disk_size;
    disk.bytes_per_sector = sector_size;
    return 0;
}

void reread_partition_table(stDISK &disk) {
    if (disk.device)
        disk.device->reread_partition_table();
}

} // namespace jekt
