/*
 * Two independent checks on a card path. One tries the path in the wanted mode and closes it
 * again, so whoever uses the card opens it anew; the other reads only sysfs and never opens the
 * device node. Both report a refusal by throwing Failure and return nothing otherwise.
 */
#include "device.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "access_hint.h"
#include "errors.hpp"

namespace jektcli {

namespace {

// The device's directory in sysfs, e.g. /sys/devices/.../usb1/.../block/sdb.
std::string sysfs_path(dev_t device) {
    std::string link = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    char resolved[PATH_MAX];
    return ::realpath(link.c_str(), resolved) ? std::string(resolved) : std::string();
}

// A missing file or one that does not hold a number counts as not set.
bool flag_set(const std::string &file) {
    std::ifstream in(file);
    int value = 0;
    return (in >> value) && value == 1;
}

// The path tests are needed beside the flag: USB disks often report removable as 0, and a
// partition's directory has no such file at all.
bool is_removable_card(const std::string &sys) {
    return sys.find("/usb") != std::string::npos || sys.find("/mmc") != std::string::npos ||
           sys.find("/virtual/block/loop") != std::string::npos || flag_set(sys + "/removable");
}

} // namespace

void check_device_path(const std::string &path, bool write) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw Failure(errno_message("cannot open card " + path, errno));
    // Tested before the open, since opening a pipe for reading could block.
    if (!S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode))
        throw Failure("cannot open card " + path + ": not a block device or an image file");
    int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        // Saved before the strings are built, because building them may change errno.
        const int error = errno;
        std::string message = errno_message("cannot open card " + path + (write ? " for writing" : ""), error);
        if (S_ISBLK(st.st_mode) && dashview::IsAccessRefused(error))
            message += std::string("; ") + dashview::kCardAccessHint;
        throw Failure(message);
    }
    // A write-protected card may still open for writing (root may open a
    // read-only block device so); each write would then fail.
    int read_only = 0;
    // If the ioctl fails, the card counts as not protected. The result is kept so that the
    // descriptor is closed before the throw.
    const bool protected_card = write && S_ISBLK(st.st_mode) && ::ioctl(fd, BLKROGET, &read_only) == 0 && read_only;
    ::close(fd);
    if (protected_card)
        throw Failure("cannot open card " + path + " for writing: the card is write-protected");
}

void check_card_device(const std::string &path) {
    struct stat st {};
    // A missing path or an image file passes silently; check_device_path is what reports a missing
    // one.
    if (::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return;
    std::string sys = sysfs_path(st.st_rdev);
    // A device that sysfs cannot resolve is treated like a fixed disk and refused.
    if (sys.empty() || !is_removable_card(sys))
        throw Failure("cannot open card " + path + ": not a removable card (a fixed disk is never opened)");
}

} // namespace jektcli
