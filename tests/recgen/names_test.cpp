// Recording names in the dashcam's scheme.
#include <gtest/gtest.h>

#include "names.hpp"

namespace {

using recgen::Folder;

TEST(Names, FollowTheDashcamScheme) {
    struct Row {
        const char *start;
        Folder folder;
        int channel;
        const char *name;
    };
    const Row rows[] = {
        {"2024-05-17 08:30:00", Folder::Driving, 1, "20240517_083000_NF_C1.mp4"},
        {"2019-10-29 10:56:36", Folder::Event, 2, "20191029_105636_EV_C2.mp4"},
        {"2000-01-01 00:00:00", Folder::Parked, 3, "20000101_000000_PK_C3.mp4"},
        {"2023-12-31 23:59:59", Folder::Driving, 3, "20231231_235959_NF_C3.mp4"},
    };
    for (const Row &r : rows) {
        std::string name = recgen::recording_name(*recgen::parse_start(r.start), r.folder, r.channel);
        EXPECT_EQ(name, r.name);
        // What the viewer relies on: 25 characters, '_' at positions 9 and
        // 16, the channel digit at position 21, the key in the first 18.
        ASSERT_EQ(name.size(), 25u);
        EXPECT_EQ(name[8], '_');
        EXPECT_EQ(name[15], '_');
        // Turns the digit into a channel counted from zero: for channel 2, '2' - '1' is 1.
        EXPECT_EQ(name[20] - '1', r.channel - 1);
        EXPECT_EQ(name.substr(21), ".mp4");
    }
}

// The key is date, time and folder code. The channel digit at index 20 lies outside it, so files
// of one moment can be grouped by comparing 18 characters.
TEST(Names, ChannelsOfOneMomentShareTheKeyAndConsecutiveMomentsDoNot) {
    std::time_t t = *recgen::parse_start("2024-02-29 23:59:58");
    std::string c1 = recgen::recording_name(t, Folder::Driving, 1);
    std::string c3 = recgen::recording_name(t, Folder::Driving, 3);
    // Four seconds after 23:59:58 on a leap day crosses midnight and the end of February, so the
    // name must show March 1, 00:00:02.
    std::string next = recgen::recording_name(t + 4, Folder::Driving, 1);
    EXPECT_EQ(c1.substr(0, 18), c3.substr(0, 18));
    EXPECT_EQ(next, "20240301_000002_NF_C1.mp4");
    EXPECT_NE(c1.substr(0, 18), next.substr(0, 18));
}

TEST(Names, RefuseChannelsOutsideOneToThree) {
    // The nearest values outside the range on both sides, and a negative one.
    for (int channel : {0, 4, -1})
        EXPECT_THROW(recgen::recording_name(0, Folder::Driving, channel), std::invalid_argument) << channel;
}

TEST(Names, StartTimeTextIsCheckedStrictly) {
    // Zero for the epoch shows that the text is read as UTC, with no local offset. The optional
    // keeps a valid 0 apart from no value.
    EXPECT_EQ(recgen::parse_start("1970-01-01 00:00:00"), std::optional<std::time_t>(0));
    // 19860 days of 86400 seconds, plus 30605 seconds for 08:30:05.
    EXPECT_EQ(recgen::parse_start("2024-05-17 08:30:05"), std::optional<std::time_t>(1715934605));
    // Covers missing parts, wrong separators, trailing text and fields out of range. February 30
    // must be refused, not carried over into March.
    for (const char *bad : {"", "2024-05-17", "2024-05-17 08:30", "2024-02-30 10:00:00", "2024-05-17 24:00:00",
                            "2024-05-17 08:30:00 x", "2024/05/17 08:30:00", "2024-13-01 00:00:00"})
        EXPECT_FALSE(recgen::parse_start(bad).has_value()) << '"' << bad << '"';
}

} // namespace
