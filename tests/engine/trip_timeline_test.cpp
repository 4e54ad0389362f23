// Where a trip's recordings lie on its timeline: which slot holds a moment,
// which file a channel reads next, where it ends; and the slot starts read
// from real files' headers.
#include "trip_timeline.h"

#include "recording_source.h"
#include "recording.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace dashview {
namespace {

constexpr int64_t kNone = TripTimeline::kNone;

// Four slots of 1 s: the second opened in no channel (passed over, no
// length), the rear channel (1) missing from the third, the third channel
// (2) only in the first.
TripTimeline hand_made() {
    TripTimeline t;
    t.files.assign(4, {"f", "r", "i"});
    t.start_us = {0, 1000000, 1000000, 2000000};
    t.length_us = {
        {1000000, 1000000, 900000}, {kNone, kNone, kNone}, {1000000, kNone, kNone}, {1000000, 1000000, kNone}};
    return t;
}

TEST(TripTimeline, FindsTheSlotHoldingAMoment) {
    const TripTimeline t = hand_made();
    struct Case {
        int64_t t_us;
        int slot;
    };
    for (const Case &c : {Case{-5, 0}, Case{0, 0}, Case{999999, 0}, Case{1000000, 2}, Case{1999999, 2},
                          Case{2000000, 3}, Case{9000000, 3}}) {
        EXPECT_EQ(t.slot_at(c.t_us), c.slot) << c.t_us << " us";
    }
    EXPECT_FALSE(t.playable(1));
    EXPECT_TRUE(t.playable(2));
}

TEST(TripTimeline, FollowsEachChannelThroughTheSlotsThatHaveIt) {
    const TripTimeline t = hand_made();
    struct Case {
        int channel, from, next;
    };
    for (const Case &c : {Case{0, 1, 2}, Case{1, 1, 3}, Case{1, 3, 3}, Case{2, 1, -1}, Case{0, -1, 0}, Case{0, 4, -1}})
        EXPECT_EQ(t.next_with(c.channel, c.from), c.next) << "channel " << c.channel << " from " << c.from;
    EXPECT_EQ(t.slots_with(0), 3);
    EXPECT_EQ(t.slots_with(1), 2);
    EXPECT_EQ(t.slots_with(2), 1);
    EXPECT_EQ(t.channel_end_us(0), 3000000);
    EXPECT_EQ(t.channel_end_us(2), 900000);
}

TEST(TripTimeline, OneSlotNeedsNoLengths) {
    const TripTimeline t = single_slot_timeline({"front.mp4", "", "inside.mp4"});
    EXPECT_EQ(t.slot_count(), 1);
    EXPECT_TRUE(t.has(0, 0));
    EXPECT_FALSE(t.has(0, 1));
    EXPECT_EQ(t.slot_at(123456789), 0);
    EXPECT_EQ(t.next_with(1, 0), -1);
}

class ProbedTrip : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("trip-timeline-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // A recording of `seconds` at 30 pictures per second, with its sound.
    std::string file(const std::string &name, int seconds) {
        const std::string path = (dir_ / (name + ".mp4")).string();
        recgen::RecordingOptions o;
        o.width = 160;
        o.height = 90;
        o.seconds = seconds;
        recgen::write_recording(path, o);
        return path;
    }
    std::string garbage(const std::string &name) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << std::string(4096, '\x5a');
        return path;
    }
    std::filesystem::path dir_;
    RecordingSource source_;
};

// A slot lasts as long as its longest channel's pictures: the next starts
// right after the last picture of every channel.
TEST_F(ProbedTrip, SlotsStartWhereTheLongestChannelOfTheSlotBeforeEnds) {
    const auto t = probe_trip_timeline({{file("a1", 1), file("a2", 2), ""},
                                        {file("b1", 1), "", file("b3", 3)},
                                        {file("c1", 1), file("c2", 1), file("c3", 1)}},
                                       source_);
    ASSERT_EQ(t.slot_count(), 3);
    EXPECT_EQ(t.start_us, (std::vector<int64_t>{0, 2000000, 5000000}));
    EXPECT_FALSE(t.has(0, 2));
    EXPECT_FALSE(t.has(1, 1));
    EXPECT_NEAR(double(t.channel_end_us(2)), 6000000, 50000); // its sound may run a little longer
}

// A file that does not open is a channel the slot lacks; a slot of which
// nothing opens takes no time and is not played.
TEST_F(ProbedTrip, FilesThatDoNotOpenAreLeftOut) {
    const auto t = probe_trip_timeline({{file("a1", 1), garbage("a2"), ""},
                                        {garbage("b1"), (dir_ / "missing").string(), ""},
                                        {file("c1", 1), file("c2", 1), ""}},
                                       source_);
    EXPECT_TRUE(t.has(0, 0));
    EXPECT_FALSE(t.has(0, 1));
    EXPECT_FALSE(t.playable(1));
    EXPECT_EQ(t.start_us, (std::vector<int64_t>{0, 1000000, 1000000}));
    EXPECT_EQ(t.slot_at(1000000), 2);
}

} // namespace
} // namespace dashview
