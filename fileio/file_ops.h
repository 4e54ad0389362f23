// The six file operations through which the demuxer, the telemetry reader,
// the recovery and the copies reach a recording, wherever it lies: on the card
// (through Jekt) or on the PC. An object rather than a table of functions, so
// that each source carries its own state and none lives in a global.
#pragma once

#include <cstdint>
#include <sys/stat.h>

namespace dashview {

class FileOps {
public:
    virtual ~FileOps() = default;
    // A handle, or -1. flags as for open(2); O_CREAT asks for a new file.
    virtual int open(const char *path, int flags, int mode) const = 0;
    // Bytes moved (0 at the end of the file), or negative.
    virtual int read(int handle, void *buffer, unsigned size) const = 0;
    virtual int write(int handle, const void *buffer, unsigned size) const = 0;
    // The new absolute position, or negative. whence as for lseek(2).
    virtual int64_t seek(int handle, int64_t offset, int whence) const = 0;
    virtual int fstat(int handle, struct stat *status) const = 0;
    virtual int close(int handle) const = 0;
};

// The PC's own files, through the POSIX calls; handles are OS descriptors.
const FileOps &PcFiles();

} // namespace dashview
