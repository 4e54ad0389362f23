// Random access to a recording through the engine's file operations, with a
// window of the file kept in memory so the sample walk reads it once.
#pragma once

#include "file_ops.h"
#include "mp4_box.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dashview::recovery {

using media::ReadBigEndian;

class ByteSource {
public:
    ByteSource(const FileOps &ops, const std::string &path); // throws RecoveryError, as reads do
    ~ByteSource();
    ByteSource(const ByteSource &) = delete;
    ByteSource &operator=(const ByteSource &) = delete;

    uint64_t size() const { return size_; }

    // Bytes [at, at + n) clipped to the end of the file; `available` gets
    // how many there are. The pointer stays valid until the next call.
    const uint8_t *bytes(uint64_t at, size_t n, size_t &available);

private:
    void fill(uint64_t at, size_t n);

    const FileOps &ops_;
    std::string path_;
    int handle_ = -1;
    uint64_t size_ = 0;
    uint64_t window_at_ = 0;
    std::vector<uint8_t> window_;
};

} // namespace dashview::recovery
