// Stepping and jumping around a paused moment, as a user judging an accident
// does it: steps back and forth over a second in three channels, each
// picture exactly what a fresh decode shows, and jumps farther away landing
// on their picture; and every speed keeping the channels together.
#include "playback_kit.h"

#include "xvfb_server.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace playback {
namespace {

constexpr int kSeconds = 4;

std::array<std::string, 3> slot(int seconds = kSeconds) {
    return {recording(1, seconds), recording(2, seconds), recording(3, seconds)};
}

int64_t ms_of(int64_t frame) {
    return std::llround(double(frame) * 1000 / kFps);
}

// The three panes once each shows a picture other than `before`'s; -1 for a
// pane that shows none.
std::array<int64_t, 3> panes_after(const Bench &bench, int64_t before) {
    std::array<int64_t, 3> frames{-1, -1, -1};
    for (size_t pane = 0; pane < 3; ++pane) {
        auto f = bench.wait_frame(pane, [&](const FrameInfo &i) { return i.frame != before; });
        if (f && f->frame != before)
            frames[pane] = f->frame;
    }
    return frames;
}

std::array<int64_t, 3> all(int64_t frame) {
    return {frame, frame, frame};
}

// Lands, paused, on `frame` of every channel.
void land_on(Bench &bench, int64_t frame) {
    ASSERT_NO_FATAL_FAILURE(bench.seek_paused(int(ms_of(frame))));
    for (size_t pane = 0; pane < 3; ++pane)
        ASSERT_TRUE(bench.wait_frame_number(pane, frame)) << "pane " << pane;
}

// The engine's own word on the picture shown once it settled there.
void expect_shown_position(const Bench &bench, int64_t frame) {
    ASSERT_TRUE(poll_until([&] { return bench.engine.GetShownPosition() >= 0; }));
    EXPECT_EQ(bench.engine.GetShownPosition(), ms_of(frame));
}

// From the middle of a group of pictures, thirty steps back run past its
// key frame into the group before; thirty steps forward come back through
// both. Every pane shows every picture, in order, after each step.
TEST(PictureWindow, ThirtyStepsBackThenThirtyForwardShowEveryPicture) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    Bench bench;
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play(slot()));
    const int64_t start = 75;
    ASSERT_NO_FATAL_FAILURE(land_on(bench, start));
    bench.engine.GetStats()->reset();
    bench.engine.GetStats()->enabled = true;
    int64_t frame = start;
    for (int step = 1; step <= 30; ++step, --frame) {
        ASSERT_EQ(bench.engine.StepFrameBack(), 1);
        ASSERT_EQ(panes_after(bench, frame), all(frame - 1)) << "step back " << step << " from " << frame;
        ASSERT_NO_FATAL_FAILURE(expect_shown_position(bench, frame - 1));
    }
    // The landing on 75 decoded 60..75 and the step from 60 decoded 30..59:
    // the other steps decode nothing.
    EXPECT_EQ(bench.engine.GetStats()->shown_from_memory.load(), 29);
    for (int step = 1; step <= 30; ++step, ++frame) {
        ASSERT_EQ(bench.engine.StepFrame(), 1);
        ASSERT_EQ(panes_after(bench, frame), all(frame + 1)) << "step forward " << step << " from " << frame;
        ASSERT_NO_FATAL_FAILURE(expect_shown_position(bench, frame + 1));
    }
    EXPECT_EQ(bench.engine.GetState(), dashview::STATE_PAUSED);
    EXPECT_EQ(bench.reports.ends(), 0u);
}

// A picture shown again from memory is the decoder's own output: the pane
// shows what a fresh decode of that picture shows, bit for bit.
TEST(PictureWindow, AStepBackShowsWhatAFreshDecodeShows) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    Bench bench;
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play(slot()));
    ASSERT_NO_FATAL_FAILURE(land_on(bench, 80));
    for (int64_t frame = 80; frame > 72; --frame) {
        ASSERT_EQ(bench.engine.StepFrameBack(), 1);
        ASSERT_EQ(panes_after(bench, frame), all(frame - 1));
    }
    std::array<RgbImage, 3> stepped;
    for (size_t pane = 0; pane < 3; ++pane)
        stepped[pane] = bench.grab(pane);
    // Far away and back: nothing of the pictures kept is left to show.
    ASSERT_NO_FATAL_FAILURE(land_on(bench, 10));
    ASSERT_NO_FATAL_FAILURE(land_on(bench, 72));
    for (size_t pane = 0; pane < 3; ++pane) {
        const RgbImage fresh = bench.grab(pane);
        EXPECT_TRUE(fresh.rgb == stepped[pane].rgb) << "pane " << pane << " differs from a fresh decode";
    }
}

struct Jump {
    const char *what;
    int64_t frame;
};

// Each jump starts where the one before landed, paused.
TEST(PictureWindow, JumpsInAndOutOfThePicturesKeptLandExactly) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    Bench bench;
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play(slot()));
    ASSERT_NO_FATAL_FAILURE(land_on(bench, 75));
    const Jump jumps[] = {
        {"back within the group of pictures", 64},
        {"forward within it, short of where decoding stopped", 70},
        {"back into the group before, outside what is kept", 44},
        {"onto a key frame", 30},
        {"forward past what is kept", 100},
        {"back to the first picture", 0},
        {"to the last picture", kSeconds * kFps - 1},
    };
    int64_t from = 75;
    for (const Jump &j : jumps) {
        SCOPED_TRACE(j.what);
        ASSERT_EQ(bench.engine.SeekPaused(int(ms_of(j.frame))), 1);
        EXPECT_EQ(panes_after(bench, from), all(j.frame));
        ASSERT_NO_FATAL_FAILURE(expect_shown_position(bench, j.frame));
        from = j.frame;
    }
    EXPECT_EQ(bench.reports.ends(), 0u);
}

// Played on from a picture shown from memory, every channel goes on from
// that picture, not from where decoding had stopped.
TEST(PictureWindow, PlayingFromAPictureSteppedBackToGoesOnFromIt) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    Bench bench;
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play(slot()));
    ASSERT_NO_FATAL_FAILURE(land_on(bench, 75));
    for (int64_t frame = 75; frame > 65; --frame)
        ASSERT_EQ(bench.engine.StepFrameBack(), 1);
    ASSERT_EQ(panes_after(bench, 75), all(65));
    const size_t told_before = bench.reports.positions().size();
    ASSERT_EQ(bench.engine.Play(), 1);
    ASSERT_TRUE(bench.reports.wait_end());
    // Going on from where decoding had stopped would pass over 66..74.
    const auto positions = bench.reports.positions();
    EXPECT_TRUE(std::any_of(positions.begin() + std::ptrdiff_t(told_before), positions.end(), [](int64_t ms) {
        return ms > ms_of(65) && ms < ms_of(75);
    })) << "no position between the picture stepped back to and the one decoding had reached";
}

struct Speed {
    const char *name;
    int mode;
    bool key_frames_only;
};

std::ostream &operator<<(std::ostream &os, const Speed &s) {
    return os << s.name;
}

class Speeds : public ::testing::TestWithParam<Speed> {};

// Played to the end at each speed, the three panes never show moments more
// than a group of pictures apart; where only key frames are decoded, only
// key frames are shown.
TEST_P(Speeds, TheChannelsPlayTogetherToTheEnd) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    const Speed &s = GetParam();
    Bench bench;
    bench.engine.SetSpeed(s.mode);
    ASSERT_EQ(bench.engine.GetSpeed(), s.mode);
    const int seconds = s.mode >= dashview::SPEED_4X ? 12 : kSeconds;
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play(slot(seconds)));
    const auto give_up = Clock::now() + 3 * kLong; // only against a hang
    while (bench.reports.ends() == 0 && Clock::now() < give_up) {
        const RgbImage window = bench.host.grab_window();
        std::array<int64_t, 3> frames{};
        bool shown = true;
        for (int pane = 0; pane < 3; ++pane) {
            auto f = displaytest::read_frame(window, {pane * kWidth, 0, kWidth, kHeight}, kWidth, kHeight);
            shown = shown && f;
            frames[size_t(pane)] = f ? f->frame : -1;
        }
        if (!shown)
            continue; // not all on screen yet
        const auto [low, high] = std::minmax_element(frames.begin(), frames.end());
        EXPECT_LE(*high - *low, kFps) << "panes at " << frames[0] << ", " << frames[1] << ", " << frames[2];
        if (s.key_frames_only && *low > 0) {
            for (int64_t f : frames)
                EXPECT_EQ(f % kFps, 0) << "picture " << f << " is no key frame";
        }
    }
    ASSERT_TRUE(bench.reports.wait_end());
    const auto positions = bench.reports.positions();
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back(), bench.engine.GetDuration());
}

INSTANTIATE_TEST_SUITE_P(
    EverySpeed, Speeds,
    ::testing::Values(Speed{"Half", dashview::SPEED_HALF, false}, Speed{"Normal", dashview::SPEED_NORMAL, false},
                      Speed{"Twice", dashview::SPEED_2X, false}, Speed{"Four", dashview::SPEED_4X, false},
                      Speed{"Eight", dashview::SPEED_8X, true}, Speed{"Sixteen", dashview::SPEED_16X, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace playback
