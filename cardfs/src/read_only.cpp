#include "read_only.h"

#include "device_overlay.h"
#include "jekt.h"
#include "log.h"

namespace jekt {

bool disk_read_only(stDISK &disk) {
    std::lock_guard<std::mutex> io(disk.io_lock);
    return disk.device && disk.device->read_only();
}

int make_writable(stDISK &disk) {
    std::lock_guard<std::mutex> io(disk.io_lock);
    auto *overlay = dynamic_cast<OverlayDevice *>(disk.device.get());
    if (!overlay)
        return 0;
    int err = 0;
    std::unique_ptr<Device> writable = open_device(disk.name, &err, false);
    if (!writable) {
        log_error("[ERROR]make_writable, cannot open %s for writing (%d)\n", disk.name.c_str(), err);
        return JEKT_E_OPEN;
    }
    const auto changes = overlay->changes();
    // The read-only open goes first: its shared lock would keep the new open
    // from the card. The new one locks as any writer does, on its first write.
    disk.device = std::move(writable);
    if (!changes.empty() && (err = disk.device->lock(CardAccess::exclusive)) != 0) {
        log_error("[ERROR]make_writable, the card is in use by %s\n", disk.device->holder().c_str());
        return JEKT_E_BUSY;
    }
    for (const auto &[index, bytes] : changes) {
        if (disk.device->write_at(index * bytes.size(), bytes.data(), bytes.size()) !=
            static_cast<long long>(bytes.size())) {
            log_error("[ERROR]make_writable, writing the kept repairs failed, sector:%d\n", int(index));
            return JEKT_E_WRITE;
        }
    }
    if (!changes.empty())
        log_info("[JEKT]repairs kept in memory written, %d sector(s)\n", int(changes.size()));
    return 0;
}

} // namespace jekt
