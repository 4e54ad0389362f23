// Trips: recordings played one after another on one timeline, every
// channel crossing the boundaries together. The recordings of a trip number
// their pictures on from one another, so a pane's frame number tells the
// moment of the trip it shows.
#include "playback_kit.h"

#include "xvfb_server.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>

namespace playback {
namespace {

using dashview::PLAYER_END;
using dashview::PLAYER_POSITION;
using dashview::PLAYER_SLOT;
using dashview::PLAYER_SLOT_SKIPPED;

constexpr int kSlots = 3;
// At 30 pictures per second this is 90, so the trip's pictures are numbered 0 to 89 and
// kTripFrames - 1 is the last one.
constexpr int64_t kTripFrames = kSlots * kFps; // one second per recording

// Slot k starts numbering at k * kFps: slot 0 holds 0 to 29, slot 1 holds 30 to 59, slot 2 holds
// 60 to 89. That is why the tests can divide a frame number by kFps to learn which recording it
// came from. Channels count from 1, array places from 0.
std::array<std::string, 3> slot_files(int slot) {
    std::array<std::string, 3> files;
    for (int ch = 1; ch <= 3; ++ch)
        files[size_t(ch - 1)] = recording(ch, 1, int64_t(slot) * kFps);
    return files;
}

std::vector<std::array<std::string, 3>> trip() {
    std::vector<std::array<std::string, 3>> slots;
    for (int k = 0; k < kSlots; ++k)
        slots.push_back(slot_files(k));
    return slots;
}

// A copy of `path` with its second half cut off, the index with it.
std::string cut_in_half(const std::string &path, const std::string &name) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(bytes.size() / 2);
    const std::string out = scratch_path(name);
    // The stream is a temporary, closed at the end of this statement, so the whole copy is written
    // out before its path is returned.
    std::ofstream(out, std::ios::binary | std::ios::trunc) << bytes;
    return out;
}

// Keeps the order in which the reports arrived and any repeats, so comparing the result with a
// literal list checks order and count as well as values.
std::vector<int64_t> values_of(const Bench &bench, int code) {
    std::vector<int64_t> out;
    for (const Report &r : bench.reports.all())
        if (r.code == code)
            out.push_back(r.value);
    return out;
}

// Reads every pane until the end is reported; the frame numbers each showed.
std::array<std::vector<int64_t>, 3> watch_until_end(const Bench &bench) {
    // Polling reads the same picture many times and may miss one between two reads, so callers can
    // test for order and presence but not for completeness. The loop also ends at the deadline,
    // which is why callers check ends() afterwards.
    std::array<std::vector<int64_t>, 3> seen;
    const auto deadline = Clock::now() + kLong;
    while (!bench.reports.ends() && Clock::now() < deadline) {
        for (size_t pane = 0; pane < 3; ++pane) {
            if (auto f = bench.frame_on(pane)) {
                EXPECT_EQ(f->channel, int(pane) + 1) << "pane " << pane << " shows " << *f;
                seen[pane].push_back(f->frame);
            }
        }
    }
    return seen;
}

// Waits until every pane shows a frame for which `arrived` holds; the frames.
std::array<int64_t, 3> wait_panes(const Bench &bench, const std::function<bool(const FrameInfo &)> &arrived) {
    // -1 is no picture number, so a pane that never showed anything fails the caller's comparison.
    std::array<int64_t, 3> frames{-1, -1, -1};
    for (size_t pane = 0; pane < 3; ++pane) {
        auto f = bench.wait_frame(pane, arrived);
        EXPECT_TRUE(f && arrived(*f)) << "pane " << pane << " never got there";
        // The number is kept even when the wait ended on a picture that was not the awaited one,
        // so the caller's comparison prints what the pane really showed.
        if (f)
            frames[pane] = f->frame;
    }
    return frames;
}

TEST(TripPlay, EveryChannelPlaysFromTheFirstPictureOfTheTripToItsLast) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    Bench bench;
    ASSERT_NO_FATAL_FAILURE(bench.open_trip_and_play(trip()));
    EXPECT_EQ(bench.engine.GetSlotCount(), kSlots);
    for (int k = 0; k < kSlots; ++k)
        EXPECT_EQ(bench.engine.GetSlotStart(k), k * 1000) << "slot " << k;
    // The leeway of 100 ms is three pictures at 30 per second; the slot starts above must match
    // exactly.
    EXPECT_NEAR(double(bench.engine.GetDuration()), kSlots * 1000.0, 100);

    auto seen = watch_until_end(bench);
    ASSERT_EQ(bench.reports.ends(), 1u) << "no end within " << kLong.count() << " s";
    for (size_t pane = 0; pane < 3; ++pane) {
        SCOPED_TRACE("pane " + std::to_string(pane));
        ASSERT_FALSE(seen[pane].empty());
        // is_sorted accepts equal neighbours, which repeated reads of one picture produce; only a
        // smaller number after a larger one fails.
        EXPECT_TRUE(std::is_sorted(seen[pane].begin(), seen[pane].end())) << "went back";
        // Every recording was shown, not only the first.
        for (int k = 0; k < kSlots; ++k)
            EXPECT_TRUE(std::any_of(seen[pane].begin(), seen[pane].end(), [k](int64_t f) { return f / kFps == k; }))
                << "nothing of recording " << k;
        // The polling stops as soon as the end is reported, so its last reading may be older than
        // picture 89. The pane is therefore read again, with a wait.
        auto f = bench.wait_frame_number(pane, kTripFrames - 1);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->frame, kTripFrames - 1) << "the trip's last picture is not the one left on screen";
    }
    EXPECT_EQ(values_of(bench, PLAYER_SLOT), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_TRUE(values_of(bench, PLAYER_SLOT_SKIPPED).empty());
    const auto positions = bench.reports.positions();
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    ASSERT_FALSE(positions.empty());
    // The last position told must equal the duration exactly, and the end must be the last report
    // of all, after every position and slot.
    EXPECT_EQ(positions.back(), bench.engine.GetDuration());
    EXPECT_EQ(bench.reports.all().back().code, PLAYER_END);
}

// Stepped one picture at a time, each pane shows every picture of the trip
// once, in order, through both boundaries.
TEST(TripPlay, StepsShowEveryPictureOnceAcrossTheBoundaries) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    Bench bench;
    ASSERT_NO_FATAL_FAILURE(bench.open_trip_and_play(trip()));
    // Playback has already begun, so the trip is paused and taken back to picture 0 to give the
    // count of steps a known start.
    ASSERT_NO_FATAL_FAILURE(bench.seek_paused(0));
    auto frames = wait_panes(bench, [](const FrameInfo &f) { return f.frame == 0; });
    ASSERT_EQ(frames, (std::array<int64_t, 3>{0, 0, 0}));
    for (int64_t next = 1; next < kTripFrames; ++next) {
        ASSERT_EQ(bench.engine.StepFrame(), 1);
        // Accepts any picture but the previous one rather than waiting for `next`: a step that
        // skips a picture then fails at once with the wrong number instead of running into the
        // time limit.
        frames = wait_panes(bench, [&](const FrameInfo &f) { return f.frame != next - 1; });
        ASSERT_EQ(frames, (std::array<int64_t, 3>{next, next, next})) << "the step from " << next - 1;
    }
    // The last step lands on picture 89. Standing on the final picture while paused does not count
    // as reaching the end.
    EXPECT_EQ(bench.reports.ends(), 0u);
}

// The move made after the paused seek, while the engine is still paused.
enum class Then { kNothing, kStepBack, kTwoSecondsBack, kTwoSecondsForward };

struct Landing {
    const char *name;
    int seek_ms; // a paused seek first
    Then then;
    int64_t frame; // where every pane lands
};

// Lets GoogleTest print a case by its name instead of dumping its bytes.
std::ostream &operator<<(std::ostream &os, const Landing &l) {
    return os << l.name;
}

class TripLanding : public ::testing::TestWithParam<Landing> {};

TEST_P(TripLanding, EveryPaneLandsOnTheTripsPicture) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    const Landing &c = GetParam();
    Bench bench;
    ASSERT_NO_FATAL_FAILURE(bench.open_trip_and_play(trip()));
    ASSERT_NO_FATAL_FAILURE(bench.seek_paused(c.seek_ms));
    // The picture on screen at the seek time: 1500 ms * 30 / 1000 = 45.
    const int64_t first = int64_t(c.seek_ms) * kFps / 1000;
    // The first landing is settled before the second move, because that move counts from the
    // picture then on screen.
    ASSERT_EQ(wait_panes(bench, [&](const FrameInfo &f) { return f.frame == first; }),
              (std::array<int64_t, 3>{first, first, first}));
    switch (c.then) {
    case Then::kNothing:
        break;
    case Then::kStepBack:
        ASSERT_EQ(bench.engine.StepFrameBack(), 1);
        break;
    case Then::kTwoSecondsBack:
        ASSERT_EQ(bench.engine.SeekRelativePaused(-2), 1);
        break;
    case Then::kTwoSecondsForward:
        ASSERT_EQ(bench.engine.SeekRelativePaused(2), 1);
        break;
    }
    // Waits for the exact picture, since the pane may still show the one from the first seek when
    // the move returns.
    const auto frames = wait_panes(bench, [&](const FrameInfo &f) { return f.frame == c.frame; });
    EXPECT_EQ(frames, (std::array<int64_t, 3>{c.frame, c.frame, c.frame}));
    // A paused pane does not drift on.
    std::this_thread::sleep_for(300ms);
    for (size_t pane = 0; pane < 3; ++pane) {
        auto f = bench.frame_on(pane);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->frame, c.frame) << "pane " << pane << " moved on while paused";
    }
    EXPECT_EQ(bench.engine.GetState(), dashview::STATE_PAUSED);
    // The window is told the slot on screen.
    const int64_t slot = c.frame / kFps;
    // Searches from the back because earlier slots were reported on the way; only the latest one
    // has to match. Landing on picture 29 gives 29 / 30 = slot 0, although the seek before it had
    // stopped in slot 1.
    EXPECT_TRUE(bench.reports.wait([&](const std::vector<Report> &list) {
        auto last = std::find_if(list.rbegin(), list.rend(), [](const Report &r) { return r.code == PLAYER_SLOT; });
        return last != list.rend() && last->value == slot;
    })) << "slot "
        << slot << " never told";
    EXPECT_EQ(bench.reports.ends(), 0u);
}

// The frames follow from 30 pictures per second: 2500 ms is picture 75, and two seconds back is 75
// - 60 = 15, crossing two boundaries; 500 ms is picture 15, and two seconds forward is 75. A step
// back from picture 0 must still return 1 and leave picture 0 on screen.
INSTANTIATE_TEST_SUITE_P(AcrossBoundaries, TripLanding,
                         ::testing::Values(Landing{"SeekIntoTheSecondRecording", 1500, Then::kNothing, 45},
                                           Landing{"SeekToTheFirstPictureOfTheLast", 2000, Then::kNothing, 60},
                                           Landing{"StepBackFromTheFirstPictureOfARecording", 1000, Then::kStepBack,
                                                   29},
                                           Landing{"StepBackFromTheFirstPictureOfTheLast", 2000, Then::kStepBack, 59},
                                           Landing{"StepBackWithinARecording", 1500, Then::kStepBack, 44},
                                           Landing{"StepBackFromTheTripsFirstPictureStays", 0, Then::kStepBack, 0},
                                           Landing{"TwoSecondsBackIntoTheFirst", 2500, Then::kTwoSecondsBack, 15},
                                           Landing{"TwoSecondsForwardIntoTheLast", 500, Then::kTwoSecondsForward, 75}),
                         [](const auto &info) { return std::string(info.param.name); });

struct Damaged {
    const char *name;
    std::vector<int> channels; // 0..2, damaged in the middle recording
};

std::ostream &operator<<(std::ostream &os, const Damaged &d) {
    return os << d.name;
}

class TripDamage : public ::testing::TestWithParam<Damaged> {};

// A middle recording that cannot be opened never stops the trip: a slot of
// which nothing opens is passed over and told; a channel whose file alone is
// damaged keeps its last picture there and picks up in the next.
TEST_P(TripDamage, TheRestOfTheTripPlays) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    const Damaged &c = GetParam();
    auto slots = trip();
    // The copy's name carries the case and the channel, so the damaged files of one case do not
    // overwrite each other.
    for (int ch : c.channels)
        slots[1][size_t(ch)] = cut_in_half(slots[1][size_t(ch)], std::string(c.name) + std::to_string(ch) + ".mp4");
    const bool whole_slot = c.channels.size() == 3;
    Bench bench;
    ASSERT_NO_FATAL_FAILURE(bench.open_trip_and_play(slots));
    // A slot in which nothing opens takes no time, so the third recording moves up to 1000 ms.
    // With only one channel damaged, the other two still give the middle slot its second and the
    // third stays at 2000 ms.
    EXPECT_EQ(bench.engine.GetSlotStart(2), whole_slot ? 1000 : 2000);

    auto seen = watch_until_end(bench);
    ASSERT_EQ(bench.reports.ends(), 1u) << "the trip stopped";
    for (size_t pane = 0; pane < 3; ++pane) {
        SCOPED_TRACE("pane " + std::to_string(pane));
        const bool damaged = std::find(c.channels.begin(), c.channels.end(), int(pane)) != c.channels.end();
        EXPECT_TRUE(std::is_sorted(seen[pane].begin(), seen[pane].end()));
        // Pictures 30 to 59 belong to the middle recording: a damaged channel must show none of
        // them, an intact one at least one.
        EXPECT_EQ(std::any_of(seen[pane].begin(), seen[pane].end(), [](int64_t f) { return f / kFps == 1; }), !damaged)
            << "the middle recording";
        // The numbers are part of the recordings, so the last picture is still 89 when the middle
        // slot is passed over and the timeline is a second shorter.
        auto f = bench.wait_frame_number(pane, kTripFrames - 1);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->frame, kTripFrames - 1) << "the last recording did not play";
    }
    // A slot passed over is told only as skipped and never as the slot playing; a slot missing
    // just one channel is told as usual.
    const std::vector<int64_t> slots_told = whole_slot ? std::vector<int64_t>{0, 2} : std::vector<int64_t>{0, 1, 2};
    const std::vector<int64_t> skipped = whole_slot ? std::vector<int64_t>{1} : std::vector<int64_t>{};
    EXPECT_EQ(values_of(bench, PLAYER_SLOT), slots_told);
    EXPECT_EQ(values_of(bench, PLAYER_SLOT_SKIPPED), skipped);
    // Damage inside the trip must not be left behind as a failure to open the trip.
    EXPECT_EQ(bench.engine.GetOpenFailure(), dashview::CFFMpeg::OPEN_OK);
}

INSTANTIATE_TEST_SUITE_P(MiddleRecording, TripDamage,
                         ::testing::Values(Damaged{"WholeRecording", {0, 1, 2}}, Damaged{"RearChannelOnly", {1}}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace playback
