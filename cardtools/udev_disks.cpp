/*
 * Builds BlockDisk records from udev's block devices, joined with the mount table and the swap
 * areas. Both public functions build a MountIndex, which maps device numbers to mount points and
 * collects the disks under system mounts and swap; DescribeDisk then reads a device's attributes
 * and looks up its mounts there. The index is a snapshot made anew on each call, so a record
 * doesn't follow later mounts.
 */
#include "udev_disks.h"

#include "mount_table.h"

#include <libudev.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

namespace dashview {

namespace {

// Each pointer type gives back its own libudev reference. A device from udev_device_get_parent
// must not be put in a DevicePtr: it belongs to its child and would be released twice.
struct UdevUnref {
    void operator()(udev *u) const { udev_unref(u); }
    void operator()(udev_device *d) const { udev_device_unref(d); }
    void operator()(udev_enumerate *e) const { udev_enumerate_unref(e); }
};
using UdevPtr = std::unique_ptr<udev, UdevUnref>;
using DevicePtr = std::unique_ptr<udev_device, UdevUnref>;
using EnumeratePtr = std::unique_ptr<udev_enumerate, UdevUnref>;

// A missing attribute reads as an empty string, so callers can compare or parse the result without
// a null check.
std::string Attr(udev_device *dev, const char *name) {
    const char *value = udev_device_get_sysattr_value(dev, name);
    return value ? value : "";
}

bool HasPrefix(const std::string &s, const char *prefix) {
    return s.rfind(prefix, 0) == 0;
}

// The device a file system lives on. btrfs and some others report an
// anonymous device number; their source names the real one.
dev_t BlockDeviceOf(const MountRecord &m) {
    if (m.major != 0)
        return makedev(m.major, m.minor);
    struct stat st;
    if (HasPrefix(m.source, "/dev/") && ::stat(m.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
        return st.st_rdev;
    // Device number 0 stands for a mount with no block device behind it, such as tmpfs or a
    // network share; MountIndex skips it.
    return 0;
}

// The whole disks under a block device: through its partition, a device
// mapper or RAID stack (slaves) and a loop device's backing file.
void CollectDisks(udev *u, udev_device *dev, std::set<std::string> *disks, int depth) {
    // dev is null when udev doesn't know the device looked up by the caller. The depth limit ends
    // the recursion after nine levels, since nothing else here would stop a cycle of backing
    // files.
    if (!dev || depth > 8)
        return;
    const char *type = udev_device_get_devtype(dev);
    if (type && std::string(type) == "partition")
        dev = udev_device_get_parent(dev); // owned by the child
    if (!dev)
        return;
    const std::string syspath = udev_device_get_syspath(dev);
    disks->insert(syspath);
    std::error_code ec;
    // With the error code, a device that has no slaves folder gives an empty loop instead of an
    // exception.
    for (const auto &slave : std::filesystem::directory_iterator(syspath + "/slaves", ec)) {
        DevicePtr s(udev_device_new_from_subsystem_sysname(u, "block", slave.path().filename().c_str()));
        CollectDisks(u, s.get(), disks, depth + 1);
    }
    const std::string backing = Attr(dev, "loop/backing_file");
    struct stat st;
    if (!backing.empty() && ::stat(backing.c_str(), &st) == 0) {
        // st_dev is the device of the file system the backing file lies on: for a loop device over
        // /home/card.img the walk goes on to the disk that holds /home.
        DevicePtr b(udev_device_new_from_devnum(u, 'b', st.st_dev));
        CollectDisks(u, b.get(), disks, depth + 1);
    }
}

// The mount table, keyed by device, and the disks the running system lives on.
class MountIndex {
public:
    explicit MountIndex(udev *u) {
        std::vector<dev_t> system;
        for (const MountRecord &m : ReadMountTable()) {
            const dev_t dev = BlockDeviceOf(m);
            if (dev == 0)
                continue;
            // A bind mount of a subfolder is the drive's root only when
            // nothing else is mounted from it.
            (m.root == "/" ? whole_ : partial_).emplace(dev, m.mountPoint);
            if (IsSystemMountPoint(m.mountPoint))
                system.push_back(dev);
        }
        for (const std::string &area : ReadSwapAreas()) {
            struct stat st;
            // A swap partition counts by its own device number, a swap file by that of the file
            // system it lies on.
            if (::stat(area.c_str(), &st) == 0)
                system.push_back(S_ISBLK(st.st_mode) ? st.st_rdev : st.st_dev);
        }
        for (dev_t dev : system) {
            DevicePtr d(udev_device_new_from_devnum(u, 'b', dev));
            CollectDisks(u, d.get(), &systemDisks_, 0);
        }
    }

    // emplace keeps the first mount of a device: the table lists the oldest first.
    std::string FirstMount(dev_t dev) const {
        // A mount of the file system's root wins even over an older partial one: with a subfolder
        // bound at /srv/a and the root mounted later at /media/x, the answer is /media/x. A device
        // that isn't mounted gives an empty string.
        auto it = whole_.find(dev);
        if (it != whole_.end())
            return it->second;
        it = partial_.find(dev);
        return it != partial_.end() ? it->second : std::string();
    }
    bool IsSystemDisk(const std::string &syspath) const { return systemDisks_.count(syspath) != 0; }

private:
    std::map<dev_t, std::string> whole_, partial_;
    std::set<std::string> systemDisks_;
};

std::string BusOf(udev_device *dev) {
    // The parent devices are asked before ID_BUS, so a USB device reads "usb" whatever that
    // property says, and even when it isn't set.
    if (udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device"))
        return "usb";
    if (udev_device_get_parent_with_subsystem_devtype(dev, "mmc", nullptr))
        return "mmc";
    const char *bus = udev_device_get_property_value(dev, "ID_BUS"); // set by udevd's rules
    return bus ? bus : "";
}

// The partitions of a disk, by partition number.
std::vector<DevicePtr> PartitionsOf(udev *u, udev_device *disk) {
    std::vector<DevicePtr> parts;
    EnumeratePtr e(udev_enumerate_new(u));
    if (!e)
        return parts;
    udev_enumerate_add_match_parent(e.get(), disk);
    udev_enumerate_add_match_subsystem(e.get(), "block");
    // The parent match takes in the disk itself as well as its children; this filter leaves only
    // the partitions.
    udev_enumerate_add_match_property(e.get(), "DEVTYPE", "partition");
    udev_enumerate_scan_devices(e.get());
    udev_list_entry *entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e.get())) {
        DevicePtr part(udev_device_new_from_syspath(u, udev_list_entry_get_name(entry)));
        if (part)
            parts.push_back(std::move(part));
    }
    // Compared as numbers, so partition 10 follows partition 2, which a sort by name would turn
    // round. The order carries over to partitionMounts.
    auto number = [](const DevicePtr &d) { return std::atoi(Attr(d.get(), "partition").c_str()); };
    std::sort(parts.begin(), parts.end(), [&](const auto &a, const auto &b) { return number(a) < number(b); });
    return parts;
}

BlockDisk DescribeDisk(udev *u, udev_device *dev, const MountIndex &mounts) {
    BlockDisk disk;
    const char *node = udev_device_get_devnode(dev);
    disk.devnode = node ? node : "";
    disk.sysname = udev_device_get_sysname(dev);
    disk.removable = Attr(dev, "removable") == "1";
    disk.bus = BusOf(dev);
    // sysfs counts in units of 512 bytes whatever the disk's own sector size: "2048" gives 1048576
    // bytes. A missing attribute gives 0, which EnumerateDisks takes for an empty reader.
    disk.sizeBytes = std::strtoull(Attr(dev, "size").c_str(), nullptr, 10) * 512;
    disk.holdsSystem = mounts.IsSystemDisk(udev_device_get_syspath(dev));
    // A stick formatted without a partition table is mounted as a whole.
    if (std::string own = mounts.FirstMount(udev_device_get_devnum(dev)); !own.empty())
        disk.partitionMounts.push_back(own);
    for (const DevicePtr &part : PartitionsOf(u, dev))
        if (std::string point = mounts.FirstMount(udev_device_get_devnum(part.get())); !point.empty())
            disk.partitionMounts.push_back(point);
    return disk;
}

bool OfferLoopDevices() {
    const char *v = std::getenv("DASHVIEW_OFFER_LOOP");
    return v && std::string(v) == "1";
}

} // namespace

std::vector<BlockDisk> EnumerateDisks() {
    std::vector<BlockDisk> disks;
    UdevPtr u(udev_new());
    if (!u)
        return disks;
    EnumeratePtr e(udev_enumerate_new(u.get()));
    if (!e)
        return disks;
    udev_enumerate_add_match_subsystem(e.get(), "block");
    udev_enumerate_add_match_property(e.get(), "DEVTYPE", "disk");
    udev_enumerate_scan_devices(e.get());
    // Built once for the whole scan, so all its disks are judged against the same mounts.
    const MountIndex mounts(u.get());
    udev_list_entry *entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e.get())) {
        DevicePtr dev(udev_device_new_from_syspath(u.get(), udev_list_entry_get_name(entry)));
        if (!dev)
            continue;
        const std::string name = udev_device_get_sysname(dev.get());
        if (HasPrefix(name, "ram") || HasPrefix(name, "zram"))
            continue;
        const bool loop = HasPrefix(name, "loop");
        if (loop && Attr(dev.get(), "loop/backing_file").empty())
            continue;
        BlockDisk disk = DescribeDisk(u.get(), dev.get(), mounts);
        if (disk.sizeBytes == 0)
            continue; // a card reader without a card
        disk.loop = loop;
        if (loop && OfferLoopDevices())
            disk.removable = true;
        disks.push_back(std::move(disk));
    }
    return disks;
}

std::optional<BlockDisk> DescribeBlockDevice(const std::string &devnode) {
    struct stat st;
    if (::stat(devnode.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return std::nullopt;
    UdevPtr u(udev_new());
    if (!u)
        return std::nullopt;
    // Looked up by device number rather than by name, so a link to the node works too.
    DevicePtr dev(udev_device_new_from_devnum(u.get(), 'b', st.st_rdev));
    if (!dev)
        return std::nullopt;
    const MountIndex mounts(u.get());
    const char *type = udev_device_get_devtype(dev.get());
    if (!type || std::string(type) != "partition")
        return DescribeDisk(u.get(), dev.get(), mounts);
    udev_device *parent = udev_device_get_parent(dev.get());
    // The parent disk supplies what a partition has no record of, such as the bus and the
    // removable flag; node, name, size and mounts are then replaced by the partition's own.
    // holdsSystem stays that of the whole disk, so a data partition beside the system's is marked
    // as well.
    BlockDisk part = parent ? DescribeDisk(u.get(), parent, mounts) : BlockDisk{};
    const char *node = udev_device_get_devnode(dev.get());
    part.devnode = node ? node : devnode;
    part.sysname = udev_device_get_sysname(dev.get());
    part.sizeBytes = std::strtoull(Attr(dev.get(), "size").c_str(), nullptr, 10) * 512;
    // Drops the mounts of the sibling partitions, which would otherwise come before this
    // partition's own.
    part.partitionMounts.clear();
    if (std::string own = mounts.FirstMount(st.st_rdev); !own.empty())
        part.partitionMounts.push_back(own);
    return part;
}

} // namespace dashview
