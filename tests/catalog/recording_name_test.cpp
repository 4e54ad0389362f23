// Which file names are recordings, and which channel a name carries.
#include "recording_name.h"

#include <gtest/gtest.h>
#include <optional>

using namespace dashview;

namespace {

TEST(RecordingNameTest, IsRecordingName) {
    struct Case {
        const char *name;
        bool accepted;
    } cases[] = {
        {"20191029_105636_AB_C1.mp4", true},
        {"20191029_105636_AB_C2.mp4", true},
        {"20191029_105636_AB_C3.MP4", true},
        {"20191029_105636_AB_C3.Mp4", true},
        {"20191029_105636_AB_C4.mp4", false}, // channel digit 4
        {"20191029_105636_AB_C0.mp4", false}, // channel digit 0
        {"20191029_105636_AB_Cx.mp4", false},
        {"20191029-105636_AB_C1.mp4", false}, // no "_" at 9
        {"20191029_105636-AB_C1.mp4", false}, // no "_" at 16
        {"20191029_105636_AB_C1.mp3", false},
        {"20191029_105636_AB_C1.jpg", false},
        {"20191029_105636_ABC_C1.mp4", false}, // 26 characters
        {"20191029_105636_A_C1.mp4", false},   // 24 characters
        {"", false},
        {"short_C1.mp4", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsRecordingName(c.name), c.accepted) << c.name;
}

TEST(RecordingNameTest, ChannelFromName) {
    struct Case {
        const char *path;
        int channel;
    } cases[] = {
        {"20191029_105636_AB_C1.mp4", 0},
        {"20191029_105636_AB_C2.mp4", 1},
        {"20191029_105636_AB_C3.mp4", 2},
        {"20191029_105636_AB_C4.mp4", -1},
        {"20191029_105636_AB_C0.mp4", -1},
        {"/card.img/Brix/DRIVING/20191029_105636_AB_C2.mp4", 1}, // the folder does not count
        {"/C1C1C1C1C1C1C1C1C1C1C1C1/20191029_105636_AB_C3.mp4", 2},
        {"20191029_105636_AB_C2", 1}, // 21 characters: the digit is the last one
        {"20191029_105636_AB_C", -1}, // 20 characters: no digit
        {"short_C1.mp4", -1},         // too short: skipped, never thrown on
        {"/a/b/", -1},
        {"", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChannelFromName(c.path), c.channel) << c.path;
}

TEST(RecordingNameTest, FileNameAndStem) {
    EXPECT_EQ(FileNameOf("/x/y/name.mp4"), "name.mp4");
    EXPECT_EQ(FileNameOf("name.mp4"), "name.mp4");
    EXPECT_EQ(StemOf("/x.d/y/name.tar.mp4"), "name.tar");
    EXPECT_EQ(StemOf("/x.d/noext"), "noext");
}

} // namespace

namespace {

// The moment of a name is the camera's wall clock read as if UTC; dates and
// times that are none give nothing rather than a moment timegm would wrap.
TEST(RecordingNameTest, RecordingStartMs) {
    struct Case {
        const char *name;
        std::optional<int64_t> ms;
    } cases[] = {
        {"20240517_083016_NF_C1.mp4", 1715934616000},
        {"/card/Brix/EVENT/20240517_083016_EV_C2.mp4", 1715934616000},
        {"20240517_083016_NF", 1715934616000}, // the key alone
        {"19700101_000000_NF", 0},
        {"20240229_235959_NF", 1709251199000}, // a leap day
        {"20230229_120000_NF", std::nullopt},  // no leap day that year
        {"20241301_120000_NF", std::nullopt},
        {"20240500_120000_NF", std::nullopt},
        {"20240517_240000_NF", std::nullopt},
        {"20240517_086000_NF", std::nullopt},
        {"2024O517_083016_NF", std::nullopt},
        {"20240517-083016_NF", std::nullopt},
        {"20240517_0830", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RecordingStartMs(c.name), c.ms) << c.name;
    EXPECT_EQ(RecordingKind("20240517_083016_EV_C1.mp4"), "EV");
    EXPECT_EQ(RecordingKind("DRIVING/20240517_083016_NF"), "NF");
    EXPECT_EQ(RecordingKind("20240517_083016"), "");
}

} // namespace
