// A file on the card read through the card library, as a copy's source.
#pragma once

#include "backup_copy.h"

#include <jekt.h>

#include <string>

namespace dashview::backup {

class CardFileSource final : public ByteSource {
public:
    // Opens `cardPath` ("/FOLDER/NAME") for reading on an open card and reads
    // its size; IsOpen() tells whether both succeeded.
    CardFileSource(stDEV_DESC *dev, const std::string &cardPath);
    ~CardFileSource() override;
    CardFileSource(const CardFileSource &) = delete;
    CardFileSource &operator=(const CardFileSource &) = delete;

    bool IsOpen() const { return fd_ > 0 && sized_; }
    uint64_t Size() const override { return size_; }
    int64_t Read(void *buffer, size_t size) override;
    // When the card's entry says the file was last written.
    std::optional<std::time_t> ModifiedTime() const override { return written_; }

private:
    stDEV_DESC *dev_;
    int fd_ = -1;
    bool sized_ = false;
    uint64_t size_ = 0;
    std::optional<std::time_t> written_;
};

} // namespace dashview::backup
