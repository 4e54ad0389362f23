// Many slots one after another through one engine: every command returns
// within its bound, and no thread is left behind.
#include "playback_kit.h"

#include "xvfb_server.h"

#include <filesystem>

namespace playback {
namespace {

using dashview::CFFMpeg;

size_t thread_count() {
    auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return size_t(std::distance(begin(tasks), end(tasks)));
}

// Runs a command; it must come back within its documented wait (plus a
// second), or it hung.
int bounded(const char *what, int wait_ms, const std::function<int()> &command) {
    const auto from = Clock::now();
    const int result = command();
    EXPECT_LT(Clock::now() - from, std::chrono::milliseconds(wait_ms + 1000)) << what << " hung";
    return result;
}

TEST(Repeat, TwentySlotsInARowLeaveNoThreadsBehind) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    Bench bench;
    CFFMpeg &e = bench.engine;
    const std::array<std::string, 3> paths{recording(1, 3), recording(2, 3), recording(3, 3)};
    size_t after_first = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(bounded("Open", CFFMpeg::kOpenWaitMs, [&] { return e.Open(paths); }), 1);
        EXPECT_EQ(bounded("Play", CFFMpeg::kAckWaitMs, [&] { return e.Play(); }), 1);
        ASSERT_TRUE(bench.wait_running());
        EXPECT_EQ(bounded("SeekPaused", CFFMpeg::kAckWaitMs, [&] { return e.SeekPaused(1000); }), 1);
        EXPECT_EQ(bounded("Seek", CFFMpeg::kAckWaitMs, [&] { return e.Seek(2000); }), 1);
        EXPECT_EQ(bounded("Stop", CFFMpeg::kStopWaitMs, [&] { return e.Stop(); }), 1);
        if (round == 0)
            after_first = thread_count();
    }
    // SDL and the GL driver keep a few threads of their own for the process.
    EXPECT_LE(thread_count(), after_first + 2);
}

} // namespace
} // namespace playback
