#include "card_presence.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace dashview {

std::optional<DriveEntry> ReturnedCard(const DriveEntry &pulled, const std::string &devnode,
                                       const std::optional<BlockDisk> &disk, const CardCheck &isCard,
                                       const AccessCheck &access) {
    if (devnode.empty() || devnode != pulled.devicePath || isCard(devnode) != 1)
        return std::nullopt;
    if (disk) {
        const DriveScan scan = ScanDrives({*disk}, isCard, access);
        if (!scan.drives.empty()) {
            const ListedDrive &listed = scan.drives.front();
            if (listed.accessDenied || listed.entry.kind != kDriveCard)
                return std::nullopt;
            return listed.entry;
        }
    }
    // An image, or a disk the drive list does not offer (a loop device named
    // on the command line): as it was opened before.
    return pulled;
}

int FirstSectorError(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno != 0 ? errno : EIO;
    char sector[512];
    const ssize_t n = ::pread(fd, sector, sizeof sector, 0);
    const int error = n < 0 ? (errno != 0 ? errno : EIO) : 0;
    ::close(fd);
    return error;
}

} // namespace dashview
