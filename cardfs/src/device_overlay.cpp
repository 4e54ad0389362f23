/*
 * Keeps written bytes in 512-byte blocks over a base device. The first write to a block copies it
 * from the base into the map and later writes change that copy, while a read fetches the base's
 * bytes and lays the kept blocks over them. The map has no lock of its own, so callers must
 * serialise access, as transfer() in disk.cpp does with io_lock.
 */
#include "device_overlay.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace jekt {

std::vector<uint8_t> &OverlayDevice::block(uint64_t index) {
    auto it = blocks_.find(index);
    if (it != blocks_.end())
        return it->second;
    std::vector<uint8_t> bytes(kBlock, 0);
    // A block past the end stays zero, as it would read back from a file.
    (void)base_->read_at(index * kBlock, bytes.data(), kBlock);
    return blocks_.emplace(index, std::move(bytes)).first->second;
}

long long OverlayDevice::read_at(uint64_t offset, void *buffer, size_t length) {
    long long got = base_->read_at(offset, buffer, length);
    if (got <= 0 || blocks_.empty())
        return got;
    const uint64_t end = offset + uint64_t(got);
    auto *out = static_cast<uint8_t *>(buffer);
    // Copies just the overlap of each kept block: a read of 100 bytes at 500 takes 12 from block 0
    // and 88 from block 1.
    for (auto it = blocks_.lower_bound(offset / kBlock); it != blocks_.end() && it->first * kBlock < end; ++it) {
        const uint64_t from = std::max(offset, it->first * kBlock);
        const uint64_t to = std::min(end, (it->first + 1) * kBlock);
        std::memcpy(out + (from - offset), it->second.data() + (from - it->first * kBlock), to - from);
    }
    return got;
}

bool OverlayDevice::stored_as_is(uint64_t offset, uint64_t length) const {
    if (length == 0 || offset > UINT64_MAX - length || !base_->stored_as_is(offset, length))
        return length == 0;
    // The first kept block not before the one holding offset decides: if it starts at or past the
    // end, none overlaps.
    auto it = blocks_.lower_bound(offset / kBlock);
    return it == blocks_.end() || it->first * kBlock >= offset + length;
}

long long OverlayDevice::write_at(uint64_t offset, const void *buffer, size_t length) {
    if (offset > UINT64_MAX - length)
        return -EOVERFLOW;
    const auto *in = static_cast<const uint8_t *>(buffer);
    for (uint64_t pos = offset; pos < offset + length;) {
        const uint64_t index = pos / kBlock;
        const uint64_t to = std::min<uint64_t>(offset + length, (index + 1) * kBlock);
        std::memcpy(block(index).data() + (pos - index * kBlock), in + (pos - offset), to - pos);
        pos = to;
    }
    return static_cast<long long>(length);
}

} // namespace jekt
