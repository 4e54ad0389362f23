// The six file operations through which the demuxer and the telemetry reader
// reach a recording, wherever it lies: on the card (through Jekt) or on the PC.
#pragma once

#include <cstdint>
#include <sys/stat.h>

namespace dashview {

struct FileOps {
    // A handle, or -1. flags as for open(2); O_CREAT asks for a new file.
    int (*open)(const char *path, int flags, int mode);
    // Bytes moved (0 at the end of the file), or negative.
    int (*read)(int handle, void *buffer, unsigned size);
    int (*write)(int handle, const void *buffer, unsigned size);
    // The new absolute position, or negative. whence as for lseek(2).
    int64_t (*seek)(int handle, int64_t offset, int whence);
    int (*fstat)(int handle, struct stat *status);
    int (*close)(int handle);
};

} // namespace dashview
