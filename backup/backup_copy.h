// One verified copy: the bytes of a source go to a new file on the PC, their
// SHA-256 is taken as they are read, the written file is read back from the
// disk and must give the same SHA-256, and NAME.sha256 is written beside it.
// Nothing is left behind when any step fails or the copy is cancelled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace dashview::backup {

// Where the bytes come from (a file on the card, or a test's stand-in).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads up to `size` bytes; the count, or negative on failure.
    virtual int64_t Read(void *buffer, size_t size) = 0;
    // When the source was last written (a recording: when it was recorded);
    // the copy keeps it. Nothing when unknown: the copy then has its own.
    virtual std::optional<std::time_t> ModifiedTime() const { return std::nullopt; }
};

enum class CopyStatus {
    kOk,
    kExists,       // the destination or its checksum file is already there
    kNoSpace,      // the destination's file system has no more free bytes than the size
    kCreateFailed, // the destination folder refused a new file
    kReadFailed,   // the source failed, or gave fewer bytes than its size
    kWriteFailed,
    kVerifyFailed, // the file read back differs from what was read
    kCancelled,
};

struct CopyOptions {
    bool replace = false;      // overwrite an existing destination (jekt get --force)
    bool writeChecksum = true; // NAME.sha256 beside the copy
    size_t chunk = size_t(1) << 20;
    std::function<void(uint64_t done, uint64_t total)> progress; // from the copying thread
    std::function<bool()> cancelled;                             // asked between chunks
};

struct CopyResult {
    CopyStatus status = CopyStatus::kOk;
    int error = 0;      // errno of the failed call, when there was one
    uint64_t bytes = 0; // copied before the end or the failure
    std::string sha256; // hex digest, when the copy was verified
};

inline constexpr const char *kChecksumSuffix = ".sha256";

CopyResult CopyVerified(ByteSource &source, const std::string &destination, const CopyOptions &options);

// Free bytes for an unprivileged user on the file system of `folder`, or -1.
int64_t FreeBytes(const std::string &folder);
// Whether anything (a file, a folder, a dangling link) has that name.
bool PathTaken(const std::string &path);

const char *DescribeCopyStatus(CopyStatus status);

} // namespace dashview::backup
