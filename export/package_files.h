// The files of an evidence package on the PC: names that stay inside the
// package, SHA-256 of a written file, and a recording read through the file
// operations as the source of a verified copy.
#pragma once

#include "backup_copy.h"
#include "file_ops.h"

#include <string>

namespace dashview::evidence {

// folder + "/" + name, for a name that came from a card. Throws
// std::invalid_argument when the name could reach outside the folder or
// cannot be a file name ("..", a separator, control bytes, ...).
std::string PathInFolder(const std::string &folder, const std::string &name);

// The file's SHA-256 as 64 hex digits; empty, with `error` set to the
// reason, when it cannot be read.
std::string HashFile(const std::string &path, std::string *error = nullptr);

// A recording opened through the file operations; IsOpen() says whether
// it could be.
class OpsByteSource final : public backup::ByteSource {
public:
    OpsByteSource(const FileOps &ops, const std::string &path);
    ~OpsByteSource() override;
    OpsByteSource(const OpsByteSource &) = delete;
    OpsByteSource &operator=(const OpsByteSource &) = delete;

    bool IsOpen() const { return handle_ >= 0; }
    int OpenError() const { return error_; }
    uint64_t Size() const override { return size_; }
    int64_t Read(void *buffer, size_t size) override;
    std::optional<std::time_t> ModifiedTime() const override { return modified_; }

private:
    const FileOps &ops_;
    int handle_ = -1;
    int error_ = 0;
    uint64_t size_ = 0;
    std::optional<std::time_t> modified_;
};

} // namespace dashview::evidence
