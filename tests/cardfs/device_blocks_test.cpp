// The allocation table and the file entries are read a sector at a time; on
// an image or card reader those small reads reach the device as a few block
// reads, and still give what the device holds, writes included.
#include "card_image.h"
#include "device.h"

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace cardtest {
namespace {

// Read calls this process has made (pread included).
long read_calls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "syscr:")
            return value;
    return -1;
}

TEST(DeviceBlocks, SmallReadsGoAsBlocksAndGiveWhatTheDeviceHolds) {
    TempDir dir;
    const std::string path = dir.file("disk.img");
    const Bytes content = pattern(1 << 20, 9);
    Image::create(path, content.size()).write(0, content.data(), content.size());
    int error = 0;
    std::unique_ptr<jekt::Device> dev = jekt::open_system_device(path, &error);
    ASSERT_TRUE(dev) << error;
    auto read = [&](uint64_t at, size_t length) {
        Bytes out(length);
        const long long n = dev->read_at(at, out.data(), length);
        out.resize(size_t(std::max(n, 0LL)));
        return out;
    };
    auto expected = [](const Bytes &from, uint64_t at, size_t length) {
        const size_t end = std::min(from.size(), size_t(at + length));
        return Bytes(from.begin() + long(at), from.begin() + long(end));
    };

    // Before this open holds the card, another process may write it: what
    // was read then is not kept (the boot sector and the start of the
    // allocation table share a block).
    Bytes now = content;
    ASSERT_TRUE(read(0, kSectorBytes) == expected(now, 0, kSectorBytes));
    const Bytes other(kSectorBytes, 0x5A);
    { // another process's write, done before this open takes the card
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, other.data(), other.size(), kSectorBytes), ssize_t(other.size()));
        ::close(fd);
    }
    std::copy(other.begin(), other.end(), now.begin() + kSectorBytes);
    ASSERT_EQ(dev->lock(jekt::CardAccess::shared), 0);
    EXPECT_TRUE(read(kSectorBytes, kSectorBytes) == expected(now, kSectorBytes, kSectorBytes))
        << "a block read before the card was held served old bytes";

    const long before = read_calls();
    for (uint64_t sector = 0; sector < 256; ++sector)
        ASSERT_TRUE(read(sector * kSectorBytes, kSectorBytes) == expected(now, sector * kSectorBytes, 512))
            << "sector " << sector;
    EXPECT_LE(read_calls() - before, 4) << "256 sectors in 128 KiB";

    const Bytes written(kSectorBytes, 0xC3);
    ASSERT_EQ(dev->write_at(5 * kSectorBytes, written.data(), written.size()), (long long)written.size());
    std::copy(written.begin(), written.end(), now.begin() + 5 * kSectorBytes);
    struct Case {
        const char *what;
        uint64_t at;
        size_t length;
    };
    const Case cases[] = {
        {"the sector written", 5 * kSectorBytes, kSectorBytes},
        {"across the written sector", 4 * kSectorBytes + 100, 1000},
        {"beside it", 6 * kSectorBytes, kSectorBytes},
        {"across two blocks", 65536 - 100, 200},
        {"the last sector", content.size() - kSectorBytes, kSectorBytes},
        {"past the end", content.size() - 100, kSectorBytes},
        {"a large read", 1000, 300000},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(read(c.at, c.length) == expected(now, c.at, c.length)) << c.what;
}

} // namespace
} // namespace cardtest
