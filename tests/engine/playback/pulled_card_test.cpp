// A card pulled out under a playing slot: reads fail (the system's errno),
// which the engine tells apart from the end of the recording. The files are
// read through the bridge's system calls, replaced here by ones that fail
// on command as a card taken out of its reader does.
#include "playback_kit.h"

#include "recording_source.h"
#include "xvfb_server.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace playback {
namespace {

constexpr int kSeconds = 20; // far more than the queues read ahead

// 0 while the card is in; else the errno every open and read gets.
std::atomic<int> g_pulled{0};
std::atomic<bool> g_opens_fail{true};

int pulled_open(const char *path, int flags, mode_t mode) {
    if (const int e = g_pulled.load(); e && g_opens_fail.load()) {
        errno = e;
        return -1;
    }
    return ::open(path, flags, mode);
}

ssize_t pulled_read(int fd, void *buffer, size_t size) {
    if (const int e = g_pulled.load()) {
        errno = e;
        return -1;
    }
    return ::read(fd, buffer, size);
}

class PulledCard : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        g_pulled = 0;
        g_opens_fail = true;
        dashview::BridgeBackend b = dashview::default_bridge_backend();
        b.os_open = pulled_open;
        b.os_read = pulled_read;
        reader_ = std::make_shared<dashview::RecordingSource>(nullptr, std::string(), b);
    }
    void TearDown() override { g_pulled = 0; }
    static std::array<std::string, 3> slot() {
        return {recording(1, kSeconds), recording(2, kSeconds), recording(3, kSeconds)};
    }
    static bool read_failed(const std::vector<Report> &list) {
        return std::any_of(list.begin(), list.end(),
                           [](const Report &r) { return r.code == dashview::PLAYER_READ_FAILED; });
    }

    // The recordings, read through the reader that fails on command.
    std::shared_ptr<dashview::RecordingSource> reader_;
};

TEST_P(PulledCard, WhilePlayingIsAReadFailureNotAnEndAndStopReturns) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    const int error = GetParam();
    Bench bench;
    bench.engine.SetSource(reader_);
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play(slot()));
    ASSERT_TRUE(bench.reports.wait([](const std::vector<Report> &list) {
        return std::any_of(list.begin(), list.end(),
                           [](const Report &r) { return r.code == dashview::PLAYER_POSITION && r.value >= 300; });
    })) << "never played";
    g_pulled = error;
    ASSERT_TRUE(bench.reports.wait(read_failed)) << "the failure was never told";
    EXPECT_EQ(bench.engine.Stop(), 1);
    EXPECT_EQ(bench.engine.GetState(), dashview::STATE_STOPPED);
    EXPECT_EQ(bench.engine.GetReadError(), error);
    EXPECT_GE(bench.engine.GetReadFailedChannel(), 0);
    size_t failures = 0;
    for (const Report &r : bench.reports.all()) {
        EXPECT_NE(r.code, dashview::PLAYER_END) << "taken for the end of the recording";
        if (r.code == dashview::PLAYER_READ_FAILED) {
            ++failures;
            EXPECT_EQ(r.value, error);
        }
    }
    EXPECT_EQ(failures, 1u) << "told once for the slot, not per channel";

    // Put back, the card plays again from the same engine.
    g_pulled = 0;
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play({recording(1, kSeconds), "", ""}));
    EXPECT_EQ(bench.engine.GetReadError(), 0);
    EXPECT_EQ(bench.engine.GetReadFailedChannel(), -1);
    EXPECT_TRUE(bench.wait_frame(0, [](const FrameInfo &f) { return f.frame > 0; }));
    EXPECT_EQ(bench.engine.Stop(), 1);
}

TEST_P(PulledCard, BeforeOpeningTheSlotDoesNotOpenAndSaysWhy) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    const int error = GetParam();
    Bench bench;
    bench.engine.SetSource(reader_);
    // The files open (the reader still answers them) but nothing reads; or
    // nothing opens at all.
    for (const bool opens_fail : {false, true}) {
        SCOPED_TRACE(opens_fail ? "opens fail" : "reads fail");
        g_opens_fail = opens_fail;
        g_pulled = error;
        EXPECT_EQ(bench.engine.Open(slot()), 0);
        EXPECT_EQ(bench.engine.GetOpenFailure(), dashview::CFFMpeg::OPEN_READ_FAILED);
        EXPECT_EQ(bench.engine.GetReadError(), error);
        EXPECT_EQ(bench.engine.GetReadFailedChannel(), 0);
        EXPECT_EQ(bench.engine.GetState(), dashview::STATE_STOPPED);
    }
    EXPECT_TRUE(bench.reports.all().empty());
}

INSTANTIATE_TEST_SUITE_P(Errors, PulledCard, ::testing::Values(EIO, ENODEV, ENXIO, ENOMEDIUM), [](const auto &info) {
    switch (info.param) {
    case EIO:
        return std::string("EIO");
    case ENODEV:
        return std::string("ENODEV");
    case ENXIO:
        return std::string("ENXIO");
    default:
        return std::string("ENOMEDIUM");
    }
});

} // namespace
} // namespace playback
