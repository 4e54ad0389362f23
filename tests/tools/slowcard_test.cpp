// The slow card the pulled-card tests and the slow-card benchmark stand on:
// it must give the image's bytes, fail while pulled, and recover.
#include "slow_card_mount.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

struct TempImage {
    std::string path;
    std::vector<char> bytes;
    explicit TempImage(size_t size) {
        path = testing::TempDir() + "slowcard_image_" + std::to_string(getpid()) + ".img";
        bytes.resize(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + i / 4096) & 0xff);
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(size));
    }
    ~TempImage() { std::filesystem::remove(path); }
};

TEST(SlowCard, GivesTheImageFailsWhilePulledAndRecovers) {
    TempImage image(3 << 20);
    test_support::SlowCardMount card(image.path, 1, 0);
    if (!card.ok())
        GTEST_SKIP() << card.why();

    const int fd = ::open(card.path().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << card.path();
    // Large and odd-sized reads at odd offsets, as a reader with read-ahead makes.
    const std::pair<off_t, size_t> reads[] = {{0, 4096}, {12345, 1 << 20}, {(3 << 20) - 100, 4096}};
    for (auto [offset, size] : reads) {
        std::vector<char> got(size);
        const ssize_t n = ::pread(fd, got.data(), size, offset);
        const size_t expected = std::min<size_t>(size, image.bytes.size() - size_t(offset));
        ASSERT_EQ(n, ssize_t(expected)) << "at " << offset;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, image.bytes.begin() + offset)) << "at " << offset;
    }

    card.Pull();
    char byte;
    errno = 0;
    EXPECT_EQ(::pread(fd, &byte, 1, 0), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_LT(::open(card.path().c_str(), O_RDONLY), 0) << "a pulled card does not open";

    card.PutBack();
    ASSERT_EQ(::pread(fd, &byte, 1, 5), 1);
    EXPECT_EQ(byte, image.bytes[5]);
    ::close(fd);
}

} // namespace
