// Tells when a disk arrives or goes: udev's block events, read in the Qt
// event loop.
#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <string>

class QSocketNotifier;
struct udev;
struct udev_monitor;
struct udev_device;

namespace dashview {

class DriveMonitor : public QObject {
    Q_OBJECT
public:
    enum { DRIVE_ADDED = 0x100, DRIVE_REMOVED = 0x80 };

    explicit DriveMonitor(QObject *parent = nullptr);
    ~DriveMonitor() override;

    // Starts listening; false (and no events ever) when udev is not usable.
    bool Start();

signals:
    // event: DRIVE_ADDED or DRIVE_REMOVED; devnode: the whole disk (/dev/sdb).
    void driveChange(int event, QString devnode);

private:
    void OnReadable();
    void Handle(udev_device *dev);

    struct Handles;
    std::unique_ptr<Handles> handles_;
    QSocketNotifier *notifier_ = nullptr;
    std::map<std::string, bool> hasMedium_; // last state told, by devnode
};

} // namespace dashview
