// Disk arrival and removal events, from a loop device attached and detached
// (root only).
#include "drive_monitor.h"

#include "loop_device.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <filesystem>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace dashview;

namespace {

// The kernel's own uevent channel, read beside the monitor: when the kernel
// event did arrive here but the monitor said nothing, the monitor is at fault;
// when nothing arrives at all, this sandbox hides uevents and the test skips.
class UeventWitness {
public:
    UeventWitness() {
        fd_ = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
        sockaddr_nl addr{};
        addr.nl_family = AF_NETLINK;
        addr.nl_groups = 1;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~UeventWitness() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // True once any queued event names the device.
    bool Saw(const std::string &sysname) {
        char buf[8192];
        ssize_t n;
        while (fd_ >= 0 && (n = ::recv(fd_, buf, sizeof buf - 1, 0)) > 0) {
            buf[n] = 0;
            if (std::string(buf).ends_with("/" + sysname))
                saw_ = true;
        }
        return saw_;
    }

private:
    int fd_ = -1;
    bool saw_ = false;
};

// Events of one device, in order.
std::vector<int> EventsOf(const QSignalSpy &spy, const QString &devnode) {
    std::vector<int> events;
    for (const QList<QVariant> &args : spy)
        if (args.at(1).toString() == devnode)
            events.push_back(args.at(0).toInt());
    return events;
}

int CountEvents(const QSignalSpy &spy, int event, const QString &devnode) {
    const std::vector<int> events = EventsOf(spy, devnode);
    return int(std::count(events.begin(), events.end(), event));
}

TEST(DriveMonitor, ValuesAreTheShellOnes) {
    EXPECT_EQ(DriveMonitor::DRIVE_ADDED, 0x100);
    EXPECT_EQ(DriveMonitor::DRIVE_REMOVED, 0x80);
}

TEST(DriveMonitor, LoopAttachAndDetachAreTold) {
    const std::string image =
        std::filesystem::temp_directory_path() / ("dashview-monitor-" + std::to_string(::getpid()));
    { std::ofstream create(image); }
    std::filesystem::resize_file(image, 16ull << 20);
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove(path); }
    } remove{image};

    if (::geteuid() != 0)
        GTEST_SKIP() << "attaching a loop device needs root";
    DriveMonitor monitor;
    ASSERT_TRUE(monitor.Start());
    QSignalSpy spy(&monitor, &DriveMonitor::driveChange);
    UeventWitness witness;

    cardtools_test::LoopDevice loop(image);
    if (loop.path().empty())
        GTEST_SKIP() << loop.why();
    const QString node = QString::fromStdString(loop.path());
    const std::string sysname = std::filesystem::path(loop.path()).filename();

    const bool added = QTest::qWaitFor([&] { return CountEvents(spy, DriveMonitor::DRIVE_ADDED, node) > 0; }, 30000);
    if (!added && !witness.Saw(sysname))
        GTEST_SKIP() << "kernel uevents do not reach this process";
    ASSERT_TRUE(added) << "the kernel told of " << sysname << ", the monitor did not";

    loop.Detach();
    EXPECT_TRUE(QTest::qWaitFor([&] { return CountEvents(spy, DriveMonitor::DRIVE_REMOVED, node) > 0; }, 30000));
    // Attaching raises more than one change event: only one arrival is told.
    const std::vector<int> events = EventsOf(spy, node);
    const auto removed = std::find(events.begin(), events.end(), int(DriveMonitor::DRIVE_REMOVED));
    EXPECT_EQ(std::count(events.begin(), removed, int(DriveMonitor::DRIVE_ADDED)), 1);
}

} // namespace
