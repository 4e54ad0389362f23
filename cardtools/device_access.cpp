/*
 * Answers whether a device can be opened and whether it holds the card partition, by trying it
 * each time; no descriptor stays open afterwards.
 */
#include "device_access.h"

#include <jekt.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace dashview {

namespace {

int OpenError(const std::string &path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    // EIO stands in for an unset errno, so a failed open never returns 0.
    if (fd < 0)
        return errno != 0 ? errno : EIO;
    ::close(fd);
    return 0;
}

} // namespace

int CheckCardPartition(const std::string &devicePath) {
    // Any other answer of the library, errors included, becomes 0.
    return CL_Marl_Check_Marl_partition(devicePath.c_str()) == JEKT_PARTITION_PRESENT ? 1 : 0;
}

int OpenForWriteError(const std::string &devicePath) {
    return OpenError(devicePath, O_RDWR);
}

int OpenForReadError(const std::string &path) {
    return OpenError(path, O_RDONLY);
}

} // namespace dashview
