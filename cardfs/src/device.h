// The device seam: everything the library reads or writes goes through a
// Device. The real one is a block device or an image file; tests put their
// own in place with set_device_opener.
#pragma once

#include "card_lock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace jekt {

class Device {
public:
    virtual ~Device() = default;
    // Bytes transferred (may be short), or -errno. -ESPIPE / -EOVERFLOW mean
    // the offset cannot be reached; -ENOMEDIUM / -EAGAIN mean "not ready".
    virtual long long read_at(uint64_t offset, void *buffer, size_t length) = 0;
    virtual long long write_at(uint64_t offset, const void *buffer, size_t length) = 0;
    // 0 and the size in bytes and the logical sector size, or an errno value.
    virtual int geometry(uint64_t *size_bytes, uint32_t *sector_size) = 0;
    // Ask the system to re-read the partition table; nothing for an image.
    virtual void reread_partition_table() {}
    // Takes or strengthens this open's lock against other processes (see
    // card_lock.h); 0 or an errno value. Devices of one process need none.
    virtual int lock(CardAccess) { return 0; }
    // Goes back from the card alone to sharing it; never waits.
    virtual void share() {}
    // Who keeps the card from this open; empty when nobody visible does.
    virtual std::string holder() { return {}; }
    // True when nothing written reaches the card (see device_overlay.h).
    virtual bool read_only() const { return false; }
    // True when what read_at gives for those bytes is what the named image
    // or block device holds at the same offsets, so another open of it may
    // read them there. A device of its own kind (a test's) cannot tell.
    virtual bool stored_as_is(uint64_t, uint64_t) const { return false; }
};

// Opens the device of that name, or returns null with an errno value.
using DeviceOpener = std::function<std::unique_ptr<Device>(const std::string &name, int *error)>;

// read_only: the device is opened for reading only and what the library
// writes stays in memory over it.
std::unique_ptr<Device> open_device(const std::string &name, int *error, bool read_only = false);
// The block device or image file of that name, whatever opener is installed.
std::unique_ptr<Device> open_system_device(const std::string &name, int *error, bool read_only = false);
// Installs another opener (null: back to block devices and image files).
void set_device_opener(DeviceOpener opener);

} // namespace jekt
