/*
 * Decides whether a path may be formatted and unmounts what is mounted from it. Devices are
 * matched through sysfs: a device number resolves to a real directory, and a path prefix then
 * tells which mounts and swap areas belong to a card. The target check makes its refusals for a
 * block device before it opens that device for its size. Nothing is remembered between calls, so
 * release_card_mounts reads the mount table afresh.
 */
#include "card_mounts.hpp"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "device.hpp"
#include "errors.hpp"
#include "mount_table.h"
#include "programs.hpp"

namespace jektcli {
namespace {

// Resolves a link such as /sys/dev/block/8:17 to the real directory, for instance one ending in
// block/sdb/sdb1. An empty result means the number is unknown to sysfs.
std::string sysfs_of(unsigned maj, unsigned min) {
    std::string link = "/sys/dev/block/" + std::to_string(maj) + ":" + std::to_string(min);
    char resolved[PATH_MAX];
    return ::realpath(link.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Yields an empty string when the file is absent, which model_of takes as "not known". Trailing
// spaces go because sysfs pads vendor and model names to a fixed width.
std::string read_line(const std::string &file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

std::string model_of(const std::string &sys) {
    std::string vendor = read_line(sys + "/device/vendor");
    std::string model = read_line(sys + "/device/model");
    if (model.empty())
        model = read_line(sys + "/device/name"); // SD cards behind an MMC host
    // A loop device has no device folder in sysfs, so the reads above come back empty and the
    // image behind it is named instead.
    if (model.empty() && sys.find("/virtual/block/loop") != std::string::npos) {
        std::string backing = read_line(sys + "/loop/backing_file");
        return "loop device" + (backing.empty() ? std::string() : " of " + backing);
    }
    return vendor.empty() ? model : vendor + " " + model;
}

// Returns 0 when the device cannot be opened or does not tell its size.
uint64_t block_size(const std::string &device) {
    int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
    uint64_t bytes = 0;
    if (fd >= 0) {
        if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0)
            bytes = 0;
        ::close(fd);
    }
    return bytes;
}

// Swap areas do not appear in the mount table, so card_mounts cannot find them. Swap files are
// skipped here, since only block devices have a sysfs directory to compare.
bool is_swap_of(const std::string &disk_sys) {
    for (const std::string &area : dashview::ReadSwapAreas()) {
        struct stat st {};
        if (::stat(area.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
            continue;
        std::string sys = sysfs_of(major(st.st_rdev), minor(st.st_rdev));
        // The added slash makes the prefix end at a whole directory name, so a disk sda does not
        // claim the directory of sdaa.
        if (!sys.empty() && (sys == disk_sys || sys.rfind(disk_sys + "/", 0) == 0))
            return true;
    }
    return false;
}

} // namespace

// Works from the device number that stat gives, so a symbolic link to the device node finds the
// same mounts as the node itself.
std::vector<CardMount> card_mounts(const std::string &device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return {};
    std::string disk = sysfs_of(major(st.st_rdev), minor(st.st_rdev));
    std::vector<CardMount> mounts;
    // With an empty disk path the prefix below would be "/", which would match each mount that
    // resolves in sysfs.
    if (disk.empty())
        return mounts;
    for (const dashview::MountRecord &m : dashview::ReadMountTable()) {
        // Major 0 marks file systems without a block device number of their own, such as proc and
        // tmpfs.
        if (m.major == 0)
            continue;
        std::string sys = sysfs_of(m.major, m.minor);
        // A partition's sysfs folder sits inside its disk's.
        if (sys == disk || sys.rfind(disk + "/", 0) == 0)
            mounts.push_back({m.source, m.mountPoint, dashview::IsSystemMountPoint(m.mountPoint)});
    }
    return mounts;
}

namespace {

// The card's partition table counts sectors in 32 bits.
constexpr uint64_t kMaxCardBytes = uint64_t(UINT32_MAX) * 512;

// The limit is 4294967295 sectors of 512 bytes. A card of exactly 2 TiB is one sector over and is
// refused, shown as 2097152 MiB against 2097151.
void check_card_size(const std::string &device, uint64_t bytes) {
    if (bytes > kMaxCardBytes)
        throw Failure("cannot format " + device + ": it holds " + std::to_string(bytes >> 20) +
                      " MiB, and the card's partition table reaches only " + std::to_string(kMaxCardBytes >> 20) +
                      " MiB (2 TiB less one sector)");
}

// A read-only image would fail at the first write, after the questions.
void check_writable_image(const std::string &device) {
    int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw Failure(errno_message("cannot format " + device + ": it cannot be opened for writing", errno));
    ::close(fd);
}

} // namespace

CardIdentity check_format_target(const std::string &device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0)
        throw Failure(errno_message("cannot format " + device, errno));
    CardIdentity id;
    if (S_ISREG(st.st_mode)) {
        id.size_bytes = uint64_t(st.st_size);
        id.model = "card image";
        check_card_size(device, id.size_bytes);
        check_writable_image(device);
        return id;
    }
    if (!S_ISBLK(st.st_mode))
        throw Failure("cannot format " + device + ": not a block device or an image file");
    // Must come before block_size, which opens the device; this check looks only at sysfs.
    check_card_device(device);
    std::string sys = sysfs_of(major(st.st_rdev), minor(st.st_rdev));
    // The kernel gives this file to partitions only, so its presence is enough and its content is
    // not read.
    if (std::ifstream(sys + "/partition").good())
        throw Failure("cannot format " + device + ": it is a partition; name the whole card");
    for (const CardMount &m : card_mounts(device))
        if (m.system)
            throw Failure("cannot format " + device + ": it holds the system's file system mounted at " +
                          m.mount_point);
    if (is_swap_of(sys))
        throw Failure("cannot format " + device + ": it holds an active swap area");
    id.block_device = true;
    id.model = model_of(sys);
    id.size_bytes = block_size(device);
    check_card_size(device, id.size_bytes);
    return id;
}

void release_card_mounts(const std::string &device) {
    std::vector<CardMount> mounts = card_mounts(device);
    // Later mounts may sit inside earlier ones: with /media/a and then /media/a/b, the inner one
    // has to go first or the outer one is busy.
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        // Without flags this is a plain unmount, which fails on a file system in use instead of
        // detaching it behind the programs' backs.
        if (::umount2(it->mount_point.c_str(), 0) == 0)
            continue;
        // Kept at once, because find_program and run_program may overwrite errno before the last
        // message is built.
        int error = errno;
        if (error == EBUSY)
            throw Failure(it->source + " is in use at " + it->mount_point +
                          "; close the programs and windows using it, then format again");
        // Without the right to unmount, the desktop's own mount may still be
        // let go by the user's umount.
        std::optional<std::string> umount = find_program("umount");
        if (error == EPERM && umount && run_program({*umount, it->mount_point}).exit_code == 0)
            continue;
        throw Failure(errno_message("cannot unmount " + it->source + " from " + it->mount_point, error));
    }
}

} // namespace jektcli
