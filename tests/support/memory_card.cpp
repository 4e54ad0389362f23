/*
 * Keeps a card's sectors in memory and puts a device in front of it that fails to order. An opener
 * installed by TestDevices looks a name up and wraps its card and plan in a new FaultDevice. Each
 * transfer is first counted, then checked against the plan, and only then reaches the card. Card
 * and plan are shared, so counters and contents carry over when a name is opened again.
 */
#include "memory_card.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace jekt::testing {

void MemoryCard::read(uint64_t sector, uint8_t *out, uint32_t count) const {
    std::lock_guard<std::mutex> lock(lock_);
    for (uint32_t i = 0; i < count; ++i, ++sector, out += 512) {
        auto it = pages_.find(sector / kPageSectors);
        // A page that was never written has no entry and reads as zeros.
        if (it == pages_.end())
            std::memset(out, 0, 512);
        else
            std::memcpy(out, it->second->data() + (sector % kPageSectors) * 512, 512);
    }
}

void MemoryCard::write(uint64_t sector, const uint8_t *in, uint32_t count) {
    std::lock_guard<std::mutex> lock(lock_);
    for (uint32_t i = 0; i < count; ++i, ++sector, in += 512) {
        // A reference into the map, so assigning a new page below replaces this card's entry and
        // leaves a snapshot's pointer alone.
        auto &page = pages_[sector / kPageSectors];
        if (!page)
            page = std::make_shared<Page>(kPageSectors * 512, 0);
        else if (page.use_count() > 1)
            page = std::make_shared<Page>(*page);
        std::memcpy(page->data() + (sector % kPageSectors) * 512, in, 512);
    }
}

std::shared_ptr<MemoryCard> MemoryCard::snapshot() const {
    std::lock_guard<std::mutex> lock(lock_);
    auto copy = std::make_shared<MemoryCard>(sectors_);
    copy->pages_ = pages_;
    return copy;
}

// Returns 0 to go ahead, a negative errno to fail, or 1 for a short transfer, which the callers
// turn into half the length.
long long FaultDevice::common_faults(uint64_t offset, size_t length, bool write) {
    FaultPlan &p = *plan_;
    // Both ends are inclusive: offset 1024 with length 1024 covers sectors 2 to 3.
    const uint64_t first = offset / 512, last = (offset + length - 1) / 512;
    if (offset % 512 || length % 512 || last >= card_->sectors())
        return -EINVAL;
    if (p.not_ready > 0 || (write && p.not_ready_writes > 0)) {
        // A write uses up not_ready before not_ready_writes; a read never touches the latter.
        --(p.not_ready > 0 ? p.not_ready : p.not_ready_writes);
        return -ENOMEDIUM;
    }
    // The caller has already counted this transfer, so the first is number 1 and a plan value of 0
    // never matches.
    const int64_t n = write ? p.writes : p.reads;
    if ((write ? p.fail_write_at : p.fail_read_at) == n)
        return -EIO;
    if (p.bad_sector >= 0 && uint64_t(p.bad_sector) >= first && uint64_t(p.bad_sector) <= last)
        return -EIO;
    if (write && p.write_protected)
        return -EBADF;
    if (p.short_transfers > 0) {
        --p.short_transfers;
        return 1; // short: the caller sees fewer bytes than asked
    }
    return 0;
}

long long FaultDevice::read_at(uint64_t offset, void *buffer, size_t length) {
    ++plan_->reads;
    if (long long r = common_faults(offset, length, false))
        return r == 1 ? static_cast<long long>(length / 2) : r;
    card_->read(offset / 512, static_cast<uint8_t *>(buffer), uint32_t(length / 512));
    return static_cast<long long>(length);
}

long long FaultDevice::write_at(uint64_t offset, const void *buffer, size_t length) {
    FaultPlan &p = *plan_;
    ++p.writes;
    if (long long r = common_faults(offset, length, true))
        return r == 1 ? static_cast<long long>(length / 2) : r;
    // With cut_at_write 3, writes 1 and 2 are stored, and later ones are dropped but reported as
    // complete. If write 3 itself fails above, nothing is torn.
    if (p.cut_at_write && p.writes >= p.cut_at_write) {
        // The power is gone: the caller never learns, the card keeps what it had.
        if (p.writes == p.cut_at_write && p.cut_tears_sector) {
            // Only the first 256 bytes are new; the rest keeps the sector's old contents.
            uint8_t sector[512];
            card_->read(offset / 512, sector, 1);
            std::memcpy(sector, buffer, 256);
            card_->write(offset / 512, sector, 1);
        }
        p.cut = true;
        return static_cast<long long>(length);
    }
    card_->write(offset / 512, static_cast<const uint8_t *>(buffer), uint32_t(length / 512));
    return static_cast<long long>(length);
}

int FaultDevice::geometry(uint64_t *size_bytes, uint32_t *sector_size) {
    *size_bytes = card_->sectors() * 512;
    *sector_size = 512;
    return 0;
}

TestDevices::TestDevices() {
    set_device_opener([this](const std::string &name, int *error) -> std::unique_ptr<Device> {
        std::lock_guard<std::mutex> lock(lock_);
        auto it = entries_.find(name);
        if (it == entries_.end())
            return open_system_device(name, error);
        return std::make_unique<FaultDevice>(it->second.card, it->second.plan);
    });
}

TestDevices::~TestDevices() {
    // The opener captured this object, so it must be removed before the entries are destroyed.
    set_device_opener(nullptr);
}

void TestDevices::add(const std::string &name, std::shared_ptr<MemoryCard> card, std::shared_ptr<FaultPlan> plan) {
    std::lock_guard<std::mutex> lock(lock_);
    // Adding a known name replaces its entry; devices already open keep their old card and plan.
    entries_[name] = Entry{std::move(card), std::move(plan)};
}

std::shared_ptr<FaultPlan> TestDevices::plan(const std::string &name) {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second.plan;
}

} // namespace jekt::testing
