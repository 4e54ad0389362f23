#include "backup_copy.h"

#include "sha256_digest.h"
#include "staged_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace dashview::backup {

namespace {

bool Cancelled(const CopyOptions &options) {
    return options.cancelled && options.cancelled();
}

CopyResult Failed(CopyStatus status, int error, uint64_t bytes) {
    return {status, error, bytes, {}};
}

// The source's chunks in order, each read while the one before is written
// and hashed: a card's reads then follow each other as closely as a plain
// copy's (the copy kept a slow card idle about a fifth of the time). One
// read at a time, and none after a short or failed one.
class ChunkReader {
public:
    ChunkReader(ByteSource &source, size_t chunk) : source_(source), buffers_{Buffer(chunk), Buffer(chunk)} {}
    ~ChunkReader() {
        if (pending_.valid())
            pending_.wait();
    }
    // The next `want` bytes into a buffer of the reader's; the count read.
    // `next` is what the chunk after this one will want (0: none).
    int64_t Read(size_t want, size_t next, unsigned char **data) {
        const int64_t got = pending_.valid() ? pending_.get() : source_.Read(buffers_[current_].data(), want);
        *data = buffers_[current_].data();
        current_ ^= 1;
        if (got == int64_t(want) && next > 0)
            pending_ = std::async(std::launch::async,
                                  [this, next, to = buffers_[current_].data()] { return source_.Read(to, next); });
        return got;
    }

private:
    using Buffer = std::vector<unsigned char>;
    ByteSource &source_;
    Buffer buffers_[2];
    int current_ = 0;
    std::future<int64_t> pending_;
};

// Source to staged file, hashing what was read.
CopyResult Transfer(ByteSource &source, StagedFile &out, const CopyOptions &options, std::string *hex) {
    const uint64_t size = source.Size();
    const size_t chunk = std::max<size_t>(options.chunk, 1);
    ChunkReader reader(source, chunk);
    Sha256 sha;
    uint64_t done = 0;
    while (done < size) {
        if (Cancelled(options))
            return Failed(CopyStatus::kCancelled, 0, done);
        const size_t want = size_t(std::min<uint64_t>(chunk, size - done));
        const size_t next = size_t(std::min<uint64_t>(chunk, size - done - want));
        unsigned char *data = nullptr;
        const int64_t got = reader.Read(want, next, &data);
        if (got != int64_t(want))
            return Failed(CopyStatus::kReadFailed, got < 0 ? EIO : 0, done);
        if (const int error = out.Write(data, want))
            return Failed(CopyStatus::kWriteFailed, error, done);
        sha.Update(data, want);
        done += want;
        if (options.progress)
            options.progress(done, size);
    }
    if (const int error = out.Sync())
        return Failed(CopyStatus::kWriteFailed, error, done);
    *hex = sha.FinishHex();
    return {CopyStatus::kOk, 0, done, {}};
}

// The written file as the disk holds it: the cached pages are dropped first
// (they are clean after the sync), so the read comes from the device.
CopyResult ReadBack(int fd, const CopyOptions &options, uint64_t size, std::string *hex) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    std::vector<unsigned char> buffer(std::max<size_t>(options.chunk, 1));
    Sha256 sha;
    uint64_t done = 0;
    for (;;) {
        if (Cancelled(options))
            return Failed(CopyStatus::kCancelled, 0, size);
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failed(CopyStatus::kVerifyFailed, errno, size);
        if (n == 0)
            break;
        sha.Update(buffer.data(), size_t(n));
        done += uint64_t(n);
    }
    if (done != size)
        return Failed(CopyStatus::kVerifyFailed, 0, size);
    *hex = sha.FinishHex();
    return {CopyStatus::kOk, 0, size, {}};
}

CopyStatus CommitStatus(int error) {
    return error == EEXIST ? CopyStatus::kExists : CopyStatus::kWriteFailed;
}

// The copy carries the source's time, as a file copied with its times does.
void KeepTime(int fd, const ByteSource &source) {
    const std::optional<std::time_t> when = source.ModifiedTime();
    if (!when)
        return;
    const timespec times[2] = {{0, UTIME_OMIT}, {*when, 0}};
    ::futimens(fd, times); // best effort: the bytes are what must be right
}

} // namespace

int64_t FreeBytes(const std::string &folder) {
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0)
        return -1;
    return int64_t(uint64_t(fs.f_bavail) * fs.f_frsize);
}

bool PathTaken(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

CopyResult CopyVerified(ByteSource &source, const std::string &destination, const CopyOptions &options) {
    const uint64_t size = source.Size();
    const std::string sumPath = destination + kChecksumSuffix;
    if (!options.replace && (PathTaken(destination) || (options.writeChecksum && PathTaken(sumPath))))
        return Failed(CopyStatus::kExists, EEXIST, 0);
    const int64_t free = FreeBytes(FolderOf(destination));
    if (free >= 0 && uint64_t(free) <= size)
        return Failed(CopyStatus::kNoSpace, ENOSPC, 0);

    StagedFile data(destination);
    if (const int error = data.Create())
        return Failed(CopyStatus::kCreateFailed, error, 0);
    std::string readHex, writtenHex;
    CopyResult step = Transfer(source, data, options, &readHex);
    if (step.status != CopyStatus::kOk)
        return step;
    step = ReadBack(data.Fd(), options, size, &writtenHex);
    if (step.status != CopyStatus::kOk)
        return step;
    if (writtenHex != readHex)
        return Failed(CopyStatus::kVerifyFailed, 0, size);
    KeepTime(data.Fd(), source);

    StagedFile sum(sumPath);
    if (options.writeChecksum) {
        const std::string line = Sha256Line(readHex, LeafOf(destination));
        int error = sum.Create();
        if (!error)
            error = sum.Write(line.data(), line.size());
        if (!error)
            error = sum.Sync();
        if (error)
            return Failed(error == EEXIST ? CopyStatus::kExists : CopyStatus::kWriteFailed, error, size);
    }
    if (const int error = data.Commit(options.replace))
        return Failed(CommitStatus(error), error, size);
    if (options.writeChecksum) {
        if (const int error = sum.Commit(options.replace)) {
            ::unlink(destination.c_str()); // ours: committed a moment ago
            return Failed(CommitStatus(error), error, size);
        }
    }
    SyncFolder(FolderOf(destination));
    return {CopyStatus::kOk, 0, size, readHex};
}

const char *DescribeCopyStatus(CopyStatus status) {
    switch (status) {
    case CopyStatus::kOk:
        return "copied and verified";
    case CopyStatus::kExists:
        return "the destination exists";
    case CopyStatus::kNoSpace:
        return "not enough free space";
    case CopyStatus::kCreateFailed:
        return "cannot create the destination";
    case CopyStatus::kReadFailed:
        return "reading the source failed";
    case CopyStatus::kWriteFailed:
        return "writing the destination failed";
    case CopyStatus::kVerifyFailed:
        return "the copy read back differs from the source";
    case CopyStatus::kCancelled:
        return "cancelled";
    }
    return "failed";
}

} // namespace dashview::backup
