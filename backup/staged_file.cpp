/*
 * Writes a file under a temporary name and moves it to its destination. The calls go in the order
 * Create, Write as often as needed, Sync, Commit, then SyncFolder on the folder. fd_ and temp_
 * record what is still to be cleaned up, and the destructor closes and removes whatever they hold.
 */
#include "staged_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dashview::backup {

namespace {

// Room for the temporary name's additions within NAME_MAX.
constexpr size_t kLeafKept = 200;

mode_t CurrentUmask() {
    // The mask can only be read by setting it, so the old one is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// rename() that never replaces: renameat2 where the file system has it; else
// the name is claimed with O_CREAT | O_EXCL and only that claim is replaced.
int RenameNoReplace(const char *from, const char *to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    // These two mean that the flag or the call is not supported; other errors, such as EEXIST, are
    // final.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    const int claim = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (claim < 0)
        return errno;
    ::close(claim);
    if (::rename(from, to) != 0) {
        // Saved first, as unlink may change errno.
        const int error = errno;
        ::unlink(to);
        return error;
    }
    return 0;
}

} // namespace

void SyncFolder(const std::string &folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::string FolderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

StagedFile::StagedFile(std::string destination) : destination_(std::move(destination)) {}

StagedFile::~StagedFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!temp_.empty())
        ::unlink(temp_.c_str());
}

int StagedFile::Create() {
    // At most 1 + 200 + 12 = 213 bytes for the name. Using the destination's folder keeps the
    // later rename within one file system.
    std::string pattern = FolderOf(destination_) + "/." + LeafOf(destination_).substr(0, kLeafKept) + ".part-XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0)
        return errno;
    // Set only once the file exists, with the X's filled in, so a failed Create leaves the
    // destructor nothing to remove.
    temp_ = pattern;
    // mkstemp makes the file private; the copy gets the mode a new file gets.
    ::fchmod(fd_, 0666 & ~CurrentUmask());
    return 0;
}

int StagedFile::Write(const void *data, size_t size) {
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as an I/O error; otherwise the loop could run forever.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        p += n;
        size -= size_t(n);
    }
    return 0;
}

int StagedFile::Sync() {
    return ::fdatasync(fd_) == 0 ? 0 : errno;
}

int StagedFile::Commit(bool replace) {
    // fd_ is cleared before the result is known, so the destructor does not close the same number
    // twice.
    if (::close(std::exchange(fd_, -1)) != 0)
        return errno;
    const int error = replace ? (::rename(temp_.c_str(), destination_.c_str()) == 0 ? 0 : errno)
                              : RenameNoReplace(temp_.c_str(), destination_.c_str());
    // temp_ is still set here, so the destructor removes the temporary file.
    if (error != 0)
        return error;
    temp_.clear();
    return 0;
}

} // namespace dashview::backup
