#include "byte_source.h"

#include "recovery.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace dashview::recovery {
namespace {

constexpr size_t kWindow = 8 << 20;
// The walk looks a few samples ahead and then goes on from where it was.
constexpr size_t kBehind = 1 << 20;

} // namespace

ByteSource::ByteSource(const FileOps &ops, const std::string &path) : ops_(ops), path_(path) {
    handle_ = ops_.open(path.c_str(), O_RDONLY, 0);
    if (handle_ < 0)
        throw RecoveryError(RecoveryError::Kind::Input, "cannot open " + path + ": " + std::strerror(errno));
    int64_t end = ops_.seek(handle_, 0, SEEK_END);
    if (end < 0) {
        ops_.close(handle_);
        throw RecoveryError(RecoveryError::Kind::Input, "cannot find the size of " + path);
    }
    size_ = uint64_t(end);
}

ByteSource::~ByteSource() {
    ops_.close(handle_);
}

void ByteSource::fill(uint64_t at, size_t n) {
    const uint64_t behind = std::min<uint64_t>(at, at > window_at_ ? kBehind : 0);
    at -= behind;
    n += size_t(behind);
    size_t want = size_t(std::min<uint64_t>(std::max(n, kWindow), size_ - at));
    window_.resize(want);
    window_at_ = at;
    size_t got = 0;
    // A failed read (a card pulled out, a bad sector) is no end of the
    // recording: taken as one, the samples after it would be left out and
    // reported as never written.
    if (ops_.seek(handle_, int64_t(at), SEEK_SET) != int64_t(at))
        throw RecoveryError(RecoveryError::Kind::Input, "cannot read " + path_ + " at byte " + std::to_string(at));
    while (got < want) {
        int r = ops_.read(handle_, window_.data() + got, unsigned(std::min<size_t>(want - got, 1 << 30)));
        if (r < 0)
            throw RecoveryError(RecoveryError::Kind::Input, "cannot read " + path_ + " at byte " +
                                                                std::to_string(at + got) + ": " + std::strerror(errno));
        if (r == 0)
            break;
        got += size_t(r);
    }
    window_.resize(got);
    if (got < want)
        size_ = at + got;
}

const uint8_t *ByteSource::bytes(uint64_t at, size_t n, size_t &available) {
    available = 0;
    if (at >= size_)
        return nullptr;
    n = size_t(std::min<uint64_t>(n, size_ - at));
    if (at < window_at_ || at + n > window_at_ + window_.size())
        fill(at, n);
    if (at >= window_at_ + window_.size())
        return nullptr;
    available = size_t(std::min<uint64_t>(n, window_at_ + window_.size() - at));
    return window_.data() + (at - window_at_);
}

} // namespace dashview::recovery
