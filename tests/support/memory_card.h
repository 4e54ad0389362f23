// Test devices that stand in for a card reader: an in-memory card whose
// snapshots are cheap (pages are shared until written), and a device over it
// that fails on command: the n-th read or write, every transfer at a sector,
// not-ready answers, short transfers, write protection, and a power cut at the
// n-th write (that write and every later one are lost).
#pragma once

#include "device.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace jekt::testing {

class MemoryCard {
public:
    explicit MemoryCard(uint64_t sectors) : sectors_(sectors) {}
    uint64_t sectors() const { return sectors_; }
    void read(uint64_t sector, uint8_t *out, uint32_t count) const;
    void write(uint64_t sector, const uint8_t *in, uint32_t count);
    // A copy that shares every page until one side writes it.
    std::shared_ptr<MemoryCard> snapshot() const;

private:
    static constexpr uint64_t kPageSectors = 128; // 64 KiB pages
    using Page = std::vector<uint8_t>;
    uint64_t sectors_;
    mutable std::mutex lock_;
    std::map<uint64_t, std::shared_ptr<Page>> pages_;
};

struct FaultPlan {
    int64_t fail_read_at = 0; // fail the n-th read (1-based), 0: never
    int64_t fail_write_at = 0;
    int64_t bad_sector = -1;       // every transfer that touches it fails
    int not_ready = 0;             // answer not-ready this many times first
    int not_ready_writes = 0;      // the same, for writes only
    int short_transfers = 0;       // move fewer bytes than asked, this many times
    bool write_protected = false;  // opened read-only: every write fails
    int64_t cut_at_write = 0;      // power cut at the n-th write (1-based), 0: never
    bool cut_tears_sector = false; // the first sector of the cut write is half written

    // Counters, kept by the device.
    std::atomic<int64_t> reads{0}, writes{0};
    std::atomic<bool> cut{false};
};

class FaultDevice final : public Device {
public:
    FaultDevice(std::shared_ptr<MemoryCard> card, std::shared_ptr<FaultPlan> plan)
        : card_(std::move(card)), plan_(std::move(plan)) {}
    long long read_at(uint64_t offset, void *buffer, size_t length) override;
    long long write_at(uint64_t offset, const void *buffer, size_t length) override;
    int geometry(uint64_t *size_bytes, uint32_t *sector_size) override;

private:
    long long common_faults(uint64_t offset, size_t length, bool write);
    std::shared_ptr<MemoryCard> card_;
    std::shared_ptr<FaultPlan> plan_;
};

// Names that the library opens as test devices, while an instance lives.
// Every other name still opens the real device or image.
class TestDevices {
public:
    TestDevices();
    ~TestDevices();
    void add(const std::string &name, std::shared_ptr<MemoryCard> card,
             std::shared_ptr<FaultPlan> plan = std::make_shared<FaultPlan>());
    std::shared_ptr<FaultPlan> plan(const std::string &name);

private:
    struct Entry {
        std::shared_ptr<MemoryCard> card;
        std::shared_ptr<FaultPlan> plan;
    };
    std::mutex lock_;
    std::map<std::string, Entry> entries_;
};

} // namespace jekt::testing
