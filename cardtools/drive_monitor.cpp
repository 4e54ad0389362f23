#include "drive_monitor.h"

#include <QSocketNotifier>

#include <libudev.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace dashview {

struct DriveMonitor::Handles {
    udev *context = nullptr;
    udev_monitor *monitor = nullptr;
    ~Handles() {
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
    }
};

DriveMonitor::DriveMonitor(QObject *parent) : QObject(parent) {}

DriveMonitor::~DriveMonitor() = default;

bool DriveMonitor::Start() {
    if (handles_)
        return notifier_ != nullptr;
    handles_ = std::make_unique<Handles>();
    handles_->context = udev_new();
    if (!handles_->context)
        return false;
    // Without udevd (minimal systems, containers) nobody forwards events on
    // the udev channel; the kernel's own events still tell of every disk.
    const char *source = ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
    handles_->monitor = udev_monitor_new_from_netlink(handles_->context, source);
    if (!handles_->monitor || udev_monitor_filter_add_match_subsystem_devtype(handles_->monitor, "block", "disk") < 0 ||
        udev_monitor_enable_receiving(handles_->monitor) < 0)
        return false;
    const int fd = udev_monitor_get_fd(handles_->monitor);
    if (fd < 0)
        return false;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &DriveMonitor::OnReadable);
    return true;
}

void DriveMonitor::OnReadable() {
    // The socket does not block: take every queued event.
    while (udev_device *dev = udev_monitor_receive_device(handles_->monitor)) {
        Handle(dev);
        udev_device_unref(dev);
    }
}

void DriveMonitor::Handle(udev_device *dev) {
    const char *action = udev_device_get_action(dev);
    const char *node = udev_device_get_devnode(dev);
    if (!action || !node)
        return;
    const std::string what = action, devnode = node;
    if (what == "remove") {
        hasMedium_.erase(devnode);
        emit driveChange(DRIVE_REMOVED, QString::fromStdString(devnode));
        return;
    }
    if (what != "add" && what != "change")
        return;
    // A card reader stays while its card comes and goes (and a loop device
    // while a file is attached): the size tells whether a medium is in.
    const char *size = udev_device_get_sysattr_value(dev, "size");
    const bool medium = size && std::strtoull(size, nullptr, 10) > 0;
    auto known = hasMedium_.find(devnode);
    const bool same = known != hasMedium_.end() && known->second == medium;
    hasMedium_[devnode] = medium;
    if (same)
        return; // a partition table re-read, not an arrival
    emit driveChange(medium ? DRIVE_ADDED : DRIVE_REMOVED, QString::fromStdString(devnode));
}

} // namespace dashview
