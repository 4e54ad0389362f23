// Whether another program could have a card alone right now.
#pragma once

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace testsupport {

// True when no open of the device, in any process (this one included,
// through another open), holds a lock on it: an exclusive lock is granted.
inline bool NobodyHolds(const std::string &device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool free = ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    ::close(fd);
    return free;
}

} // namespace testsupport
