// The tool on block devices: a card image attached to a loop device
// behaves as a card reader does, and a fixed disk is never opened.
#include "harness.hpp"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "programs.hpp"

namespace fs = std::filesystem;

namespace jekttest {
namespace {

// An image attached to the first free loop device, detached however the
// test ends.
class LoopDevice {
public:
    explicit LoopDevice(const std::string &image) {
        std::optional<std::string> losetup = jektcli::find_program("losetup");
        if (!losetup)
            return;
        losetup_ = *losetup;
        jektcli::ProgramResult attached = jektcli::run_program({losetup_, "-f", "--show", image});
        std::string device = attached.output.substr(0, attached.output.find('\n'));
        if (attached.exit_code == 0 && device.starts_with("/dev/"))
            path_ = device;
    }
    ~LoopDevice() { detach(); }
    LoopDevice(const LoopDevice &) = delete;
    LoopDevice &operator=(const LoopDevice &) = delete;

    const std::string &path() const { return path_; }
    void detach() {
        if (!path_.empty())
            jektcli::run_program({losetup_, "-d", path_});
        path_.clear();
    }

private:
    std::string losetup_;
    std::string path_;
};

class BlockDevice : public CardTest {};

TEST_F(BlockDevice, CommandsWorkOnALoopDeviceOverACard) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "attaching a loop device needs root";
    LoopDevice loop(card());
    if (loop.path().empty())
        GTEST_SKIP() << "no loop device could be attached";
    const std::string &device = loop.path();

    RunResult info = run_jekt({"info", device});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find("Card file system partition: present"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("  EVENT "), std::string::npos) << info.out;

    std::vector<unsigned char> bytes = pattern_bytes(400000, 21);
    write_bytes(path("source.bin"), bytes);
    RunResult put = run_jekt({"put", device, path("source.bin").string(), "/EVENT/20240101_120000_E1.mp4"});
    ASSERT_EQ(put.exit_code, 0) << put.err;
    RunResult get = run_jekt({"get", device, "/EVENT/20240101_120000_E1.mp4", path("copy.mp4").string()});
    ASSERT_EQ(get.exit_code, 0) << get.err;
    EXPECT_TRUE(read_bytes(path("copy.mp4")) == bytes);

    RunResult mkcard = run_jekt({"mkcard", device, "--size", "300M"});
    EXPECT_EQ(mkcard.exit_code, 1);
    EXPECT_EQ(mkcard.err, "jekt: mkcard makes card images; " + device + " is a block device\n");

    // What was written through the device is on the card image.
    loop.detach();
    RunResult ls = run_jekt({"ls", card(), "EVENT"});
    EXPECT_EQ(ls.out, "EVENT:\n      400000  20240101_120000_E1.mp4\n");
}

// A whole disk that is neither removable nor on a USB or MMC bus.
std::string fixed_disk() {
    for (const fs::directory_entry &entry : fs::directory_iterator("/sys/block")) {
        std::string name = entry.path().filename().string();
        std::string sys = fs::canonical(entry.path()).string();
        std::ifstream removable(entry.path() / "removable");
        int flag = 1;
        removable >> flag;
        bool card_like = sys.find("/usb") != std::string::npos || sys.find("/mmc") != std::string::npos ||
                         sys.find("/virtual/") != std::string::npos;
        std::string dev = "/dev/" + name;
        struct stat st {};
        if (flag == 0 && !card_like && ::stat(dev.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
            return dev;
    }
    return {};
}

TEST(FixedDisk, IsNeverOpened) {
    std::string disk = fixed_disk();
    if (disk.empty())
        GTEST_SKIP() << "no fixed disk to try";
    // Refused before the tool opens it, whatever this process may do.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"info", disk},
                                                 {"ls", disk},
                                                 {"get", disk, "/DRIVING/some_recording.mp4", "/nonexistent/out"}}) {
        RunResult result = run_jekt(args);
        EXPECT_EQ(result.exit_code, 1) << args[0];
        EXPECT_EQ(result.err,
                  "jekt: cannot open card " + disk + ": not a removable card (a fixed disk is never opened)\n");
    }
    // fsck only reads, but refuses the same way, with its "cannot be read" status.
    RunResult fsck = run_jekt({"fsck", disk});
    EXPECT_EQ(fsck.exit_code, 2);
    EXPECT_EQ(fsck.err, "jekt: cannot open card " + disk + ": not a removable card (a fixed disk is never opened)\n");
    EXPECT_EQ(fsck.out, "");
}

} // namespace
} // namespace jekttest
