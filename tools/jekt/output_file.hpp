// A file written under a temporary name beside its destination and renamed
// into place only when complete, so a failed copy leaves nothing behind.
#pragma once

#include <filesystem>
#include <span>

namespace jektcli {

class OutputFile {
public:
    explicit OutputFile(std::filesystem::path destination);
    ~OutputFile(); // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::span<const unsigned char> bytes);
    // Flushes to disk and renames to the destination; replaces an existing
    // destination only when `replace` is set.
    void commit(bool replace);

private:
    std::filesystem::path destination_;
    std::filesystem::path temp_;
    int fd_ = -1;
};

} // namespace jektcli
