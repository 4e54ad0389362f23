/*
 * Offers two sets of file operations behind the same FileOps interface: one over files held in
 * memory, with faults on request, and one over the real system calls, with a log of reads. PutFile
 * fills the memory files, mem_open ties a handle to one of them, and the other calls find the file
 * by that handle. All state is global and shared by the tests, so a test calls ResetMemory before
 * it puts its files, as that call drops them.
 */
#include "test_file_ops.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace testops {
namespace {

struct OpenFile {
    // Points into g_files. Map nodes do not move, so adding files keeps it valid, and putting the
    // same path again changes what an open handle reads.
    const std::vector<uint8_t> *bytes;
    int64_t position;
};

std::map<std::string, std::vector<uint8_t>> g_files;
std::map<int, OpenFile> g_open;
// Starts above the three standard streams. ResetMemory does not set it back, so a handle from
// before a reset stays unknown instead of naming a new file.
int g_nextHandle = 3;
Faults g_faults;
int g_reads = 0;
int g_seeks = 0;

int mem_open(const char *path, int flags, int) {
    auto it = g_files.find(path);
    // Only the access mode is checked; other flag bits are ignored.
    if (it == g_files.end() || (flags & O_ACCMODE) != O_RDONLY)
        return -1;
    g_open[g_nextHandle] = {&it->second, 0};
    return g_nextHandle++;
}

int mem_read(int handle, void *buffer, unsigned size) {
    auto it = g_open.find(handle);
    // Counts from 0, so a failReadNumber of 2 fails the third read. Reads on unknown handles are
    // not counted, and a failed read leaves the position alone.
    if (it == g_open.end() || g_reads++ == g_faults.failReadNumber)
        return -1;
    OpenFile &f = it->second;
    // A seek may go past the end, so what is left is held at 0 and the read returns 0, as at the
    // end of a file.
    int64_t left = std::max<int64_t>(0, int64_t(f.bytes->size()) - f.position);
    int64_t n = std::min<int64_t>(left, size);
    // A maxRead of 0 means no limit; otherwise longer reads come back short, and the caller must
    // ask again for the rest.
    if (g_faults.maxRead)
        n = std::min<int64_t>(n, g_faults.maxRead);
    if (n > 0)
        std::memcpy(buffer, f.bytes->data() + f.position, size_t(n));
    f.position += n;
    return int(n);
}

int mem_write(int, const void *, unsigned) {
    return -1;
}

int64_t mem_seek(int handle, int64_t offset, int whence) {
    auto it = g_open.find(handle);
    if (it == g_open.end() || g_seeks++ == g_faults.failSeekNumber)
        return -1;
    OpenFile &f = it->second;
    int64_t base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? f.position
                   : whence == SEEK_END ? int64_t(f.bytes->size())
                                        : -1;
    // Refuses an unknown whence, a result below 0 and one beyond int64_t, testing without
    // overflowing. In a 100-byte file, SEEK_END with -8 gives 92 and with -101 fails.
    if (base < 0 || offset < -base || offset > INT64_MAX - base)
        return -1;
    f.position = base + offset;
    return f.position;
}

int mem_fstat(int handle, struct stat *status) {
    auto it = g_open.find(handle);
    if (it == g_open.end())
        return -1;
    *status = {};
    status->st_size = off_t(it->second.bytes->size());
    status->st_mode = S_IFREG | 0444;
    return 0;
}

int mem_close(int handle) {
    // Closing a handle twice fails the second time, since the first close erased it.
    return g_open.erase(handle) ? 0 : -1;
}

std::vector<ReadRecord> g_readLog;

int posix_open(const char *path, int flags, int mode) {
    return ::open(path, flags | O_CLOEXEC, mode);
}

int posix_read(int handle, void *buffer, unsigned size) {
    // Seeking by 0 gives the position without moving it. It is logged before the read, so failed
    // reads are in the log too, with the size asked for.
    g_readLog.push_back({::lseek(handle, 0, SEEK_CUR), size});
    return int(::read(handle, buffer, size));
}

int posix_write(int handle, const void *buffer, unsigned size) {
    return int(::write(handle, buffer, size));
}

int64_t posix_seek(int handle, int64_t offset, int whence) {
    return ::lseek(handle, offset, whence);
}
int posix_fstat(int handle, struct stat *status) {
    return ::fstat(handle, status);
}
int posix_close(int handle) {
    return ::close(handle);
}

// The operations above as one object.
class FunctionOps final : public dashview::FileOps {
public:
    using Open = int (*)(const char *, int, int);
    using Read = int (*)(int, void *, unsigned);
    using Write = int (*)(int, const void *, unsigned);
    using Seek = int64_t (*)(int, int64_t, int);
    using Stat = int (*)(int, struct stat *);
    using Close = int (*)(int);
    FunctionOps(Open o, Read r, Write w, Seek s, Stat f, Close c) : o_(o), r_(r), w_(w), s_(s), f_(f), c_(c) {}
    int open(const char *path, int flags, int mode) const override { return o_(path, flags, mode); }
    int read(int h, void *buffer, unsigned size) const override { return r_(h, buffer, size); }
    int write(int h, const void *buffer, unsigned size) const override { return w_(h, buffer, size); }
    int64_t seek(int h, int64_t offset, int whence) const override { return s_(h, offset, whence); }
    int fstat(int h, struct stat *status) const override { return f_(h, status); }
    int close(int h) const override { return c_(h); }

private:
    Open o_;
    Read r_;
    Write w_;
    Seek s_;
    Stat f_;
    Close c_;
};

} // namespace

void PutFile(const std::string &path, std::vector<uint8_t> bytes) {
    g_files[path] = std::move(bytes);
}

void PutFile(const std::string &path, const uint8_t *data, size_t size) {
    g_files[path].assign(data, data + size);
}

// Open handles go together with the files they point into. The log of real reads is kept; a test
// clears that through PosixReadLog.
void ResetMemory(Faults faults) {
    g_files.clear();
    g_open.clear();
    g_faults = faults;
    g_reads = 0;
    g_seeks = 0;
}

int OpenMemoryHandles() {
    return int(g_open.size());
}

const dashview::FileOps &MemoryOps() {
    // Made on the first call and kept until the program ends, so callers may hold the reference.
    static const FunctionOps ops{mem_open, mem_read, mem_write, mem_seek, mem_fstat, mem_close};
    return ops;
}

const dashview::FileOps &PosixOps() {
    static const FunctionOps ops{posix_open, posix_read, posix_write, posix_seek, posix_fstat, posix_close};
    return ops;
}

std::vector<ReadRecord> &PosixReadLog() {
    return g_readLog;
}

} // namespace testops
