// The PC's own files, for sources and tools that read no card.
#include "file_ops.h"

#include <fcntl.h>
#include <unistd.h>

namespace dashview {

namespace {

// Keeps no state, the descriptor itself being the handle, so one constant object serves all
// callers. Failures leave errno as the system call set it.
class PosixFiles final : public FileOps {
public:
    int open(const char *path, int flags, int mode) const override {
        // Close-on-exec is added to every open, so that a program started later does not inherit
        // the descriptor.
        return ::open(path, flags | O_CLOEXEC, mode_t(mode));
    }
    int read(int fd, void *buffer, unsigned size) const override { return int(::read(fd, buffer, size)); }
    int write(int fd, const void *buffer, unsigned size) const override { return int(::write(fd, buffer, size)); }
    int64_t seek(int fd, int64_t offset, int whence) const override { return ::lseek(fd, offset, whence); }
    int fstat(int fd, struct stat *status) const override { return ::fstat(fd, status); }
    int close(int fd) const override { return ::close(fd); }
};

} // namespace

const FileOps &PcFiles() {
    static const PosixFiles files;
    return files;
}

} // namespace dashview
