// The calls a recording source makes underneath: the card library for card
// files, the operating system for PC files. Tests give a source fakes that
// count calls or make a call fail; the program uses the real ones.
#pragma once

#include <jekt.h>

#include <sys/stat.h>
#include <sys/types.h>

namespace dashview {

struct BridgeBackend {
    int (*card_open)(stDEV_DESC *dev, const char *path, const char *mode, int, int, int fd);
    int (*card_read)(stDEV_DESC *dev, void *buffer, int size, int fd);
    int (*card_write)(stDEV_DESC *dev, const void *buffer, int size, int fd);
    int (*card_seek)(stDEV_DESC *dev, int fd, int origin, int offset);
    int (*card_info)(stDEV_DESC *dev, int fd, stFILE_INFO *out);
    int (*card_close)(stDEV_DESC *dev, int fd);

    int (*os_open)(const char *path, int flags, mode_t mode);
    ssize_t (*os_read)(int fd, void *buffer, size_t size);
    ssize_t (*os_write)(int fd, const void *buffer, size_t size);
    off_t (*os_seek)(int fd, off_t offset, int whence);
    int (*os_fstat)(int fd, struct stat *status);
    int (*os_close)(int fd);
};

// The card library and the POSIX calls.
const BridgeBackend &default_bridge_backend();

} // namespace dashview
