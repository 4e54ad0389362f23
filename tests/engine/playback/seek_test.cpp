// Seeks as the main window makes them: paused ones land on their frame and
// stay there; seeks while playing move the position; a seek past the end
// ends the slot.
#include "playback_kit.h"

#include "xvfb_server.h"

#include <thread>

namespace playback {
namespace {

constexpr int kSeconds = 4;

std::array<std::string, 3> slot(recgen::VideoCodec codec = recgen::VideoCodec::H264) {
    return {recording(1, kSeconds, 0, codec), recording(2, kSeconds, 0, codec), recording(3, kSeconds, 0, codec)};
}

// Once each pane shows a frame for which `arrived` holds, it must be one in
// lowest..highest of its own channel, and still be shown a while later.
void expect_settled(const Bench &bench, const std::function<bool(const FrameInfo &)> &arrived, int64_t lowest,
                    int64_t highest) {
    std::array<int64_t, 3> shown{};
    for (size_t pane = 0; pane < 3; ++pane) {
        auto f = bench.wait_frame(pane, arrived);
        ASSERT_TRUE(f) << "pane " << pane << " shows no frame";
        EXPECT_EQ(f->channel, int(pane) + 1);
        EXPECT_TRUE(f->frame >= lowest && f->frame <= highest) << "pane " << pane << " shows " << *f;
        shown[pane] = f->frame;
    }
    // A paused pane must not drift on.
    std::this_thread::sleep_for(500ms);
    for (size_t pane = 0; pane < 3; ++pane) {
        auto f = bench.frame_on(pane);
        ASSERT_TRUE(f) << "pane " << pane;
        EXPECT_EQ(f->frame, shown[pane]) << "pane " << pane << " moved on while paused";
    }
    EXPECT_EQ(bench.engine.GetState(), dashview::STATE_PAUSED);
}

class SeekCodec : public ::testing::TestWithParam<recgen::VideoCodec> {};

TEST_P(SeekCodec, PausedSeeksAndStepsLandOnTheirFrames) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    Bench bench;
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play(slot(GetParam())));
    const int64_t target = 2 * kFps;

    // Pictures on the way to a target are not shown: the first one near it is
    // where the seek landed.
    ASSERT_NO_FATAL_FAILURE(bench.seek_paused(2000));
    {
        SCOPED_TRACE("seek to 2 s");
        expect_settled(
            bench, [&](const FrameInfo &f) { return f.frame >= target - 5; }, target, target);
    }
    for (int64_t step = 1; step <= 3; ++step) {
        ASSERT_EQ(bench.engine.StepFrame(), 1);
        SCOPED_TRACE("step " + std::to_string(step));
        expect_settled(
            bench, [&](const FrameInfo &f) { return f.frame != target + step - 1; }, target + step, target + step);
    }
    ASSERT_EQ(bench.engine.Play(), 1);
    ASSERT_EQ(bench.engine.SeekRelativePaused(-2), 1);
    {
        SCOPED_TRACE("two seconds back");
        expect_settled(
            bench, [&](const FrameInfo &f) { return f.frame < target - 5; }, 0, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, SeekCodec, ::testing::Values(recgen::VideoCodec::H264, recgen::VideoCodec::Hevc),
                         [](const auto &info) { return info.param == recgen::VideoCodec::Hevc ? "H265" : "H264"; });

TEST(Seek, APausedSeekFromNearTheEndLandsInsteadOfEnding) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    Bench bench;
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play(slot()));
    // Paused 0.2 s before the end, the whole input read meanwhile.
    const int64_t near_end = kSeconds * kFps - kFps / 5;
    ASSERT_NO_FATAL_FAILURE(bench.seek_paused(kSeconds * 1000 - 200));
    {
        SCOPED_TRACE("near the end");
        expect_settled(
            bench, [&](const FrameInfo &f) { return f.frame >= near_end - 2; }, near_end - 1, near_end + 1);
    }
    ASSERT_NO_FATAL_FAILURE(bench.seek_paused(1000));
    {
        SCOPED_TRACE("back at 1 s");
        expect_settled(
            bench, [](const FrameInfo &f) { return f.frame <= kFps + 5; }, kFps, kFps);
    }
    EXPECT_EQ(bench.reports.ends(), 0u);
}

// Every picture can be shown: the first one (at time 0) by a jump back to
// the start or a seek to 0, the last one by a jump forward past the end,
// which stays paused there instead of ending the slot.
TEST(Seek, PausedJumpsReachTheFirstAndTheLastPicture) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    Bench bench;
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play(slot()));
    const int64_t last = kSeconds * kFps - 1;
    ASSERT_NO_FATAL_FAILURE(bench.seek_paused(1000));
    {
        SCOPED_TRACE("at 1 s");
        expect_settled(
            bench, [](const FrameInfo &f) { return f.frame >= kFps - 5; }, kFps, kFps);
    }
    ASSERT_EQ(bench.engine.SeekRelativePaused(-2), 1); // from pause, as the window does
    {
        SCOPED_TRACE("two seconds back from 1 s");
        expect_settled(
            bench, [](const FrameInfo &f) { return f.frame < kFps - 5; }, 0, 0);
    }
    ASSERT_NO_FATAL_FAILURE(bench.seek_paused(kSeconds * 1000 - 100));
    {
        SCOPED_TRACE("0.1 s before the end");
        expect_settled(
            bench, [&](const FrameInfo &f) { return f.frame >= last - 5; }, last - 3, last - 2);
    }
    ASSERT_EQ(bench.engine.SeekRelativePaused(2), 1);
    {
        SCOPED_TRACE("two seconds forward past the end");
        expect_settled(
            bench, [&](const FrameInfo &f) { return f.frame == last; }, last, last);
    }
    // Played on from its last picture, the slot would end: no Play first.
    ASSERT_EQ(bench.engine.SeekPaused(0), 1);
    {
        SCOPED_TRACE("seek to 0");
        expect_settled(
            bench, [](const FrameInfo &f) { return f.frame < kFps; }, 0, 0);
    }
    EXPECT_EQ(bench.reports.ends(), 0u);
}

TEST(Seek, SeeksWhilePlayingMoveThePositionAndPastTheEndEnds) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    Bench bench;
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play(slot()));
    auto before = bench.reports.next_position();
    ASSERT_TRUE(before);
    const auto since = Clock::now();
    ASSERT_EQ(bench.engine.SeekRelative(2), 1);
    // Playing alone moves the position no faster than the wall clock; a jump
    // beyond that is the seek. It lands on a key frame (one a second) at or
    // before the target.
    auto elapsed_ms = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
    };
    std::optional<int64_t> jumped;
    int64_t elapsed = 0;
    bench.reports.wait(
        [&](const std::vector<Report> &list) {
            elapsed = elapsed_ms();
            if (!list.empty() && list.back().code == dashview::PLAYER_POSITION &&
                list.back().value - *before > elapsed + 500)
                jumped = list.back().value;
            return jumped.has_value();
        },
        kShort);
    ASSERT_TRUE(jumped) << "no jump forward from " << *before << " ms";
    EXPECT_LE(*jumped - *before, 2000 + elapsed + 150);

    ASSERT_EQ(bench.engine.Seek(10 * 1000), 1);
    EXPECT_TRUE(bench.reports.wait_end()) << "a seek past the end never ended the slot";
    const auto stop_from = Clock::now();
    EXPECT_EQ(bench.engine.Stop(), 1);
    EXPECT_LT(Clock::now() - stop_from, std::chrono::milliseconds(dashview::CFFMpeg::kStopWaitMs + 1000));
}

} // namespace
} // namespace playback
