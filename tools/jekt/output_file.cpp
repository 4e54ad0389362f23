/*
 * Writes a file under a hidden temporary name and gives it its real name at the end. The
 * constructor creates the temporary, write() fills it, and commit() flushes, closes and renames
 * it. A non-empty temp_ marks a file the destructor must still remove, so an exception at any step
 * before the rename cleans up.
 */
#include "output_file.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "errors.hpp"

namespace jektcli {

namespace {

// umask() reports the old mask only while setting a new one, so it is put back at once. The mask
// belongs to the whole process.
mode_t current_umask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// rename() without replacing: renameat2 where the file system has it,
// else a hard link, which fails on an existing name as well.
int rename_no_replace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (::link(from, to) != 0)
        return -1;
    return ::unlink(from);
}

} // namespace

OutputFile::OutputFile(std::filesystem::path destination) : destination_(std::move(destination)) {
    std::filesystem::path dir = destination_.parent_path();
    std::string leaf = destination_.filename().string();
    // "out/a.bin" becomes "out/.a.bin.jekt-XXXXXX": the same directory, because rename() cannot
    // cross file systems.
    leaf.insert(leaf.begin(), '.');
    leaf += ".jekt-XXXXXX";
    std::string pattern = (dir / leaf).string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0)
        throw Failure(errno_message("cannot create " + destination_.string(), errno));
    temp_ = pattern;
    // mkstemp makes the file private; give it the mode a new file would get.
    ::fchmod(fd_, 0666 & ~current_umask());
}

OutputFile::~OutputFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!temp_.empty())
        ::unlink(temp_.c_str());
}

void OutputFile::write(std::span<const unsigned char> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as an I/O error, or the loop would never end.
        if (n <= 0)
            throw Failure(errno_message("cannot write " + destination_.string(), n < 0 ? errno : EIO));
        bytes = bytes.subspan(size_t(n));
    }
}

void OutputFile::commit(bool replace) {
    // fd_ becomes -1 before the close, so the destructor does not close it again even if this one
    // fails.
    if (::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0)
        throw Failure(errno_message("cannot write " + destination_.string(), errno));
    int done = replace ? ::rename(temp_.c_str(), destination_.c_str())
                       : rename_no_replace(temp_.c_str(), destination_.c_str());
    if (done != 0)
        throw Failure(errno_message("cannot create " + destination_.string(), errno));
    temp_.clear();
}

} // namespace jektcli
