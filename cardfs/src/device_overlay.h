// A card opened read-only: the device underneath is never written. What the
// library would write (the repairs of a mount, the recovered size of a
// never-closed recording) is kept in memory over it, so the card reads as it
// would after a repairing open while its bytes stay as they were.
#pragma once

#include "device.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace jekt {

class OverlayDevice final : public Device {
public:
    explicit OverlayDevice(std::unique_ptr<Device> base) : base_(std::move(base)) {}

    long long read_at(uint64_t offset, void *buffer, size_t length) override;
    long long write_at(uint64_t offset, const void *buffer, size_t length) override;
    int geometry(uint64_t *size_bytes, uint32_t *sector_size) override {
        return base_->geometry(size_bytes, sector_size);
    }
    // Readers share the card; nothing here ever needs it alone.
    int lock(CardAccess access) override { return access == CardAccess::shared ? base_->lock(access) : 0; }
    std::string holder() override { return base_->holder(); }
    bool read_only() const override { return true; }
    // Bytes that no kept write touches read as the base device holds them.
    bool stored_as_is(uint64_t offset, uint64_t length) const override;

    // The blocks written so far, by byte offset; the overlay keeps them.
    const std::map<uint64_t, std::vector<uint8_t>> &changes() const { return blocks_; }

private:
    static constexpr uint64_t kBlock = 512;
    std::vector<uint8_t> &block(uint64_t index);

    std::unique_ptr<Device> base_;
    std::map<uint64_t, std::vector<uint8_t>> blocks_; // block index -> bytes
};

} // namespace jekt
