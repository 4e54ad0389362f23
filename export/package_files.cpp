/*
 * Checks names before joining them to a folder, hashes a file in blocks of 1 MiB, and reads a
 * recording through FileOps. An OpsByteSource keeps a reference to its FileOps, which must outlive
 * it, and owns its handle until it is destroyed.
 */
#include "package_files.h"

#include "backup_names.h"
#include "sha256_digest.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace dashview::evidence {

std::string PathInFolder(const std::string &folder, const std::string &name) {
    const backup::NameFault fault = backup::CheckFileName(name);
    if (fault != backup::NameFault::kNone)
        throw std::invalid_argument("the name " + backup::PrintableName(name) + " cannot be used in " + folder + ": " +
                                    backup::DescribeNameFault(fault));
    return folder + "/" + name;
}

std::string HashFile(const std::string &path, std::string *error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = std::strerror(errno);
        return {};
    }
    backup::Sha256 digest;
    std::vector<char> buffer(size_t(1) << 20);
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
        digest.Update(buffer.data(), size_t(n));
    // Saved before close, which may change errno.
    const int readError = errno;
    ::close(fd);
    if (n < 0) {
        if (error)
            *error = std::strerror(readError);
        return {};
    }
    return digest.FinishHex();
}

OpsByteSource::OpsByteSource(const FileOps &ops, const std::string &path) : ops_(ops) {
    handle_ = ops_.open(path.c_str(), O_RDONLY, 0);
    if (handle_ < 0) {
        // If the operation left errno at 0, EIO stands in, so a failed open never reports error 0.
        error_ = errno ? errno : EIO;
        return;
    }
    struct stat st {};
    if (ops_.fstat(handle_, &st) != 0) {
        error_ = errno ? errno : EIO;
        ops_.close(handle_);
        handle_ = -1;
        return;
    }
    size_ = uint64_t(st.st_size);
    // A time of 0 or less counts as unknown and leaves modified_ empty.
    if (st.st_mtime > 0)
        modified_ = st.st_mtime;
}

OpsByteSource::~OpsByteSource() {
    if (handle_ >= 0)
        ops_.close(handle_);
}

int64_t OpsByteSource::Read(void *buffer, size_t size) {
    // The size passed on is an unsigned, which a larger size_t would wrap. Requests above 1 GiB
    // are cut to that, so the caller must expect short reads.
    const unsigned chunk = unsigned(std::min<size_t>(size, size_t(1) << 30));
    return ops_.read(handle_, buffer, chunk);
}

} // namespace dashview::evidence
