// The open-file list, with the card library and the system calls replaced by
// fakes that count their calls and hand out colliding numbers.
#include "bridge_backend.h"
#include "recording_source.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace dashview;

namespace {

// Both kinds answer with the same small number, as real card fds and OS
// descriptors do.
constexpr int kUnderlying = 3;

struct Fake {
    std::atomic<int> calls = 0;
    // Set: the card open waits (at most a moment) after the library answered,
    // while the test tries to close the file's other handle.
    std::atomic<bool> hold_open{false};
    std::atomic<bool> in_open{false};
    std::atomic<int> open_handles{0}; // the library's: opens of the file it has not closed
    int card_close_failures = 0;      // card closes still to fail
    int os_close_result = 0;
    bool card_read_fails = false; // as the library fails: -1, errno untouched
};
Fake fake;

int card_open(stDEV_DESC *, const char *, const char *, int, int, int) {
    ++fake.calls;
    fake.open_handles = 1; // every open of one file shares the library's handle
    if (fake.hold_open) {
        fake.in_open = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return kUnderlying;
}
int card_read(stDEV_DESC *, void *b, int n, int) {
    ++fake.calls;
    if (fake.card_read_fails)
        return -1;
    std::memset(b, 'C', size_t(n));
    return n;
}
int card_write(stDEV_DESC *, const void *, int n, int) {
    return ++fake.calls, n;
}
int card_seek(stDEV_DESC *, int, int, int off) {
    return ++fake.calls, off;
}
int card_info(stDEV_DESC *, int, stFILE_INFO *out) {
    ++fake.calls;
    std::memset(out, 0, sizeof *out);
    out->size = 1000;
    return 0;
}
int card_close(stDEV_DESC *, int) {
    ++fake.calls;
    if (fake.card_close_failures > 0) {
        --fake.card_close_failures;
        return -1;
    }
    fake.open_handles = 0; // closed for every open of the file
    return 0;
}
int os_open(const char *, int, mode_t) {
    return ++fake.calls, kUnderlying;
}
ssize_t os_read(int, void *b, size_t n) {
    ++fake.calls;
    std::memset(b, 'P', n);
    return ssize_t(n);
}
ssize_t os_write(int, const void *, size_t n) {
    return ++fake.calls, ssize_t(n);
}
off_t os_seek(int, off_t off, int) {
    return ++fake.calls, off;
}
int os_fstat(int, struct stat *) {
    return ++fake.calls, 0;
}
int os_close(int) {
    return ++fake.calls, fake.os_close_result;
}

const char *const kSource = "/img/card.img/Brix";
const char *const kCardFile = "/img/card.img/Brix/DRIVING/20191029_105636_AB_C1.mp4";
const char *const kPcFile = "/home/u/Videos/20191029_105636_AB_C1.mp4";

const BridgeBackend kFakes = {card_open, card_read, card_write, card_seek, card_info, card_close,
                              os_open,   os_read,   os_write,   os_seek,   os_fstat,  os_close};

// A card the test keeps, handed to a source as the catalogue hands its own.
std::shared_ptr<stDEV_DESC> kept(stDEV_DESC *dev) {
    return std::shared_ptr<stDEV_DESC>(dev, [](stDEV_DESC *) {});
}

class BridgeHandlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake.calls = 0;
        fake.card_close_failures = 0;
        fake.os_close_result = 0;
        fake.card_read_fails = false;
        fake.hold_open = fake.in_open = false;
        fake.open_handles = 0;
    }
    void TearDown() override { EXPECT_EQ(source_.OpenCount(), 0); }
    char read_tag(int h) {
        char c = 0;
        return ops.read(h, &c, 1) == 1 ? c : 0;
    }

    stDEV_DESC dev_{};
    RecordingSource source_{kept(&dev_), kSource, kFakes};
    const FileOps &ops = source_;
};

TEST_F(BridgeHandlesTest, CollidingUnderlyingNumbersGetDistinctHandles) {
    int card = ops.open(kCardFile, O_RDONLY, 0);
    int pc = ops.open(kPcFile, O_RDONLY, 0);
    ASSERT_GE(card, 0);
    ASSERT_GE(pc, 0);
    EXPECT_NE(card, pc);
    EXPECT_NE(card, kUnderlying);
    EXPECT_NE(pc, kUnderlying);
    EXPECT_EQ(read_tag(card), 'C');
    EXPECT_EQ(read_tag(pc), 'P');
    EXPECT_EQ(ops.close(card), 0);
    EXPECT_EQ(read_tag(pc), 'P');
    EXPECT_EQ(ops.close(pc), 0);
}

TEST_F(BridgeHandlesTest, UnknownHandleIsRefusedWithoutAnyCall) {
    int pc = ops.open(kPcFile, O_RDONLY, 0);
    ASSERT_GE(pc, 0);
    const int calls = fake.calls;
    char buf[8];
    struct stat st;
    for (int h : {kUnderlying, pc + 1, -1, 0, kFirstBridgeHandle - 1}) {
        EXPECT_EQ(ops.read(h, buf, sizeof buf), -1) << h;
        EXPECT_EQ(ops.write(h, buf, sizeof buf), -1) << h;
        EXPECT_EQ(ops.seek(h, 0, SEEK_SET), -1) << h;
        EXPECT_EQ(ops.fstat(h, &st), -1) << h;
        EXPECT_EQ(ops.close(h), -1) << h;
    }
    EXPECT_EQ(fake.calls, calls);
    EXPECT_EQ(ops.close(pc), 0);
    EXPECT_EQ(ops.read(pc, buf, sizeof buf), -1);
    EXPECT_EQ(fake.calls, calls + 1);
}

TEST_F(BridgeHandlesTest, FailedCardCloseKeepsTheHandle) {
    int card = ops.open(kCardFile, O_RDONLY, 0);
    ASSERT_GE(card, 0);
    fake.card_close_failures = 1;
    EXPECT_EQ(ops.close(card), -1);
    EXPECT_EQ(source_.OpenCount(), 1);
    EXPECT_EQ(read_tag(card), 'C');
    EXPECT_EQ(ops.close(card), 0);
    EXPECT_EQ(read_tag(card), 0);
}

// Linux releases a descriptor even when close fails; a kept entry could later
// close whatever file reuses the number.
TEST_F(BridgeHandlesTest, FailedPcCloseForgetsTheHandle) {
    int pc = ops.open(kPcFile, O_RDONLY, 0);
    ASSERT_GE(pc, 0);
    fake.os_close_result = -1;
    EXPECT_EQ(ops.close(pc), -1);
    EXPECT_EQ(source_.OpenCount(), 0);
}

// The library returns one fd for every open of a file: the first close must
// not close it under the second handle.
TEST_F(BridgeHandlesTest, SecondOpenOfACardFileSurvivesTheFirstClose) {
    int a = ops.open(kCardFile, O_RDONLY, 0);
    int b = ops.open(kCardFile, O_RDONLY, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    const int calls = fake.calls;
    EXPECT_EQ(ops.close(a), 0);
    EXPECT_EQ(fake.calls, calls); // the library was not asked
    EXPECT_EQ(read_tag(b), 'C');
    EXPECT_EQ(ops.close(b), 0);
}

// A failed card read says EIO, never what an earlier call left in errno (a
// stale ENOENT would read as "the recording is gone").
TEST_F(BridgeHandlesTest, FailedCardReadSaysItWasTheCard) {
    int card = ops.open(kCardFile, O_RDONLY, 0);
    ASSERT_GE(card, 0);
    fake.card_read_fails = true;
    errno = ENOENT;
    EXPECT_EQ(read_tag(card), 0);
    EXPECT_EQ(errno, EIO);
    fake.card_read_fails = false;
    EXPECT_EQ(read_tag(card), 'C'); // the position is set again after a failure
    EXPECT_EQ(ops.close(card), 0);
}

// A card let go (formatted, pulled) answers nothing more, and the library is
// not asked; the PC's files still open.
TEST_F(BridgeHandlesTest, CardCallsFailOnceTheDeviceIsLetGo) {
    RecordingSource source(kept(&dev_), kSource, kFakes);
    int card = source.open(kCardFile, O_RDONLY, 0);
    ASSERT_GE(card, 0);
    source.CloseDevice();
    EXPECT_EQ(source.Device(), nullptr);
    const int calls = fake.calls;
    char c = 0;
    EXPECT_EQ(source.open(kCardFile, O_RDONLY, 0), -1);
    EXPECT_EQ(source.read(card, &c, 1), -1);
    EXPECT_EQ(source.close(card), -1);
    EXPECT_EQ(fake.calls, calls);
    int pc = source.open(kPcFile, O_RDONLY, 0);
    ASSERT_GE(pc, 0);
    EXPECT_EQ(source.close(pc), 0);
}

// Each source keeps its own handles: two cards open at once (the window's
// and a tool's) never answer for each other.
TEST_F(BridgeHandlesTest, SourcesKeepTheirHandlesApart) {
    stDEV_DESC other_dev{};
    RecordingSource other(kept(&other_dev), "/img/other.img/Brix", kFakes);
    int mine = ops.open(kCardFile, O_RDONLY, 0);
    ASSERT_GE(mine, 0);
    char c = 0;
    EXPECT_EQ(other.read(mine, &c, 1), -1);
    EXPECT_EQ(other.close(mine), -1);
    // Not the other's card: a PC path there.
    int theirs = other.open(kCardFile, O_RDONLY, 0);
    ASSERT_GE(theirs, 0);
    EXPECT_EQ(other.read(theirs, &c, 1), 1);
    EXPECT_EQ(c, 'P');
    EXPECT_EQ(other.close(theirs), 0);
    EXPECT_EQ(ops.close(mine), 0);
}

TEST_F(BridgeHandlesTest, CardSeeksOutsideThe32BitRangeAreRefused) {
    int card = ops.open(kCardFile, O_RDONLY, 0);
    ASSERT_GE(card, 0);
    const int calls = fake.calls;
    EXPECT_EQ(ops.seek(card, 1LL << 32, SEEK_SET), -1);
    EXPECT_EQ(ops.seek(card, -1, SEEK_SET), -1);
    EXPECT_EQ(ops.seek(card, 0, 77), -1);
    EXPECT_EQ(fake.calls, calls);
    EXPECT_EQ(ops.seek(card, 0, SEEK_CUR), 0);
    EXPECT_EQ(ops.seek(card, -10, SEEK_END), 990);
    EXPECT_EQ(ops.close(card), 0);
}

// The window plays a recording while its survey reads the same file. The
// library opens the file for the second reader and, had the survey's close
// come in between, would close it under that reader.
TEST_F(BridgeHandlesTest, AnOpenAndTheLastCloseOfOneCardFileDoNotInterleave) {
    const int first = ops.open(kCardFile, O_RDONLY, 0);
    ASSERT_GE(first, 0);
    fake.hold_open = true;
    int second = -1;
    std::thread opener([&] { second = ops.open(kCardFile, O_RDONLY, 0); });
    while (!fake.in_open)
        std::this_thread::yield();
    EXPECT_EQ(ops.close(first), 0);
    opener.join();
    ASSERT_GE(second, 0);
    EXPECT_EQ(fake.open_handles, 1) << "the library closed the file under the second open";
    EXPECT_EQ(read_tag(second), 'C');
    EXPECT_EQ(ops.close(second), 0);
    EXPECT_EQ(fake.open_handles, 0);
}

} // namespace
