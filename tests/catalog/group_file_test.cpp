// Sorting the found paths and gathering them into time slots.
#include "group_file.h"

#include <gtest/gtest.h>

using namespace dashview;

namespace {

// Checks the two steps that turn found paths into time slots: SortPaths() puts them in descending
// byte order in place, and GroupPaths() walks the list and gathers neighbours with the same folder
// and key, up to three files to a slot. Sorting has to come first, because it brings the channels
// of one moment next to each other. The table runs both steps through group(), while the last test
// calls GroupPaths() alone to choose the order itself.
const std::string S = "/img/card.img/Brix";

// n is the number of files taken, not of paths filled: a repeated channel digit gives n = 2 with a
// single path set.
CGroupFile slot(const std::string &key, std::string c0, std::string c1, std::string c2, int n) {
    return CGroupFile{key, {std::move(c0), std::move(c1), std::move(c2)}, n};
}

// Takes the paths by value because SortPaths() reorders its argument; the table row of the caller
// stays as written.
std::vector<CGroupFile> group(std::vector<std::string> paths) {
    SortPaths(paths);
    return GroupPaths(paths);
}

TEST(SortPathsTest, DescendingByteOrder) {
    std::vector<std::string> paths = {
        S + "/DRIVING/20191029_105636_AB_C1.mp4",
        S + "/PHOTO/20191029_105636_AB_C1.jpg",
        S + "/EVENT/20191029_105636_AB_C1.mp4",
        S + "/PARKED/20191029_105636_AB_C1.mp4",
        S + "/DRIVING/20191030_000000_AB_C1.mp4",
        S + "/DRIVING/a",
        S + "/DRIVING/B",
    };
    SortPaths(paths);
    // The folder decides before the date, so PHOTO comes first and DRIVING last. Inside DRIVING
    // "a" (0x61) stands above "B" (0x42) and both above the digits, so case is not folded.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         S + "/PHOTO/20191029_105636_AB_C1.jpg", S + "/PARKED/20191029_105636_AB_C1.mp4",
                         S + "/EVENT/20191029_105636_AB_C1.mp4", S + "/DRIVING/a", S + "/DRIVING/B",
                         S + "/DRIVING/20191030_000000_AB_C1.mp4", S + "/DRIVING/20191029_105636_AB_C1.mp4"}));
}

TEST(GroupPathsTest, Slots) {
    const std::string D = S + "/DRIVING/", E = S + "/EVENT/";
    // With four files the sorted order is C3, C3, C2, C1: the first three fill one slot, the
    // second C3 replacing the first, and C1 starts the next. Of C1.mp4 and C1.MP4 the lower case
    // name sorts first, so the upper case one comes later and stays. C9 sorts before C1 and begins
    // a slot without counting, so C1 is taken there and once more in the next slot.
    struct Case {
        const char *what;
        std::vector<std::string> paths;
        std::vector<CGroupFile> slots;
    } cases[] = {
        {"two channels form one slot",
         {D + "20191029_105636_AB_C1.mp4", D + "20191029_105636_AB_C2.mp4"},
         {slot("20191029_105636_AB", D + "20191029_105636_AB_C1.mp4", D + "20191029_105636_AB_C2.mp4", "", 2)}},
        {"three channels",
         {D + "20191029_105636_AB_C1.mp4", D + "20191029_105636_AB_C2.mp4", D + "20191029_105636_AB_C3.mp4"},
         {slot("20191029_105636_AB", D + "20191029_105636_AB_C1.mp4", D + "20191029_105636_AB_C2.mp4",
               D + "20191029_105636_AB_C3.mp4", 3)}},
        {"channel 1 missing leaves its path empty",
         {D + "20191029_105636_AB_C1.mp4", D + "20191029_105636_AB_C3.mp4"},
         {slot("20191029_105636_AB", D + "20191029_105636_AB_C1.mp4", "", D + "20191029_105636_AB_C3.mp4", 2)}},
        {"different keys, newest first",
         {D + "20191029_105636_AB_C1.mp4", D + "20191029_110636_AB_C1.mp4"},
         {slot("20191029_110636_AB", D + "20191029_110636_AB_C1.mp4", "", "", 1),
          slot("20191029_105636_AB", D + "20191029_105636_AB_C1.mp4", "", "", 1)}},
        {"the same key in two folders gives two slots",
         {D + "20191029_105636_AB_C1.mp4", E + "20191029_105636_AB_C1.mp4"},
         {slot("20191029_105636_AB", E + "20191029_105636_AB_C1.mp4", "", "", 1),
          slot("20191029_105636_AB", D + "20191029_105636_AB_C1.mp4", "", "", 1)}},
        {"at most three files per slot",
         {D + "20191029_105636_AB_C1.mp4", D + "20191029_105636_AB_C2.mp4", D + "20191029_105636_AB_C3.mp4",
          D + "20191029_105636_AB_C3.mp4"},
         {slot("20191029_105636_AB", "", D + "20191029_105636_AB_C2.mp4", D + "20191029_105636_AB_C3.mp4", 3),
          slot("20191029_105636_AB", D + "20191029_105636_AB_C1.mp4", "", "", 1)}},
        {"a repeated channel digit replaces the earlier file and counts",
         {D + "20191029_105636_AB_C1.mp4", D + "20191029_105636_AB_C1.MP4"},
         {slot("20191029_105636_AB", D + "20191029_105636_AB_C1.MP4", "", "", 2)}},
        {"short names on a card are skipped", {D + "short_C1.mp4", D + "20191029_105636_AB", D + "x"}, {}},
        {"a short name after a slot's first file is not taken",
         {D + "20191029_105636_AB_C1.mp4", D + "20191029_105636_AB"},
         {slot("20191029_105636_AB", D + "20191029_105636_AB_C1.mp4", "", "", 1)}},
        {"a bad channel digit is examined but not counted, so the next file is looked at again",
         {D + "20191029_105636_AB_C9.mp4", D + "20191029_105636_AB_C1.mp4"},
         {slot("20191029_105636_AB", D + "20191029_105636_AB_C1.mp4", "", "", 1),
          slot("20191029_105636_AB", D + "20191029_105636_AB_C1.mp4", "", "", 1)}},
        {"nothing", {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(group(c.paths), c.slots) << c.what;
}

// The walk moves on by the files taken, so a file after a skipped one can
// be looked at again for the next slot.
TEST(GroupPathsTest, AdvancesByFilesTakenNotExamined) {
    const std::string D = S + "/DRIVING/";
    // Handed over as it stands: SortPaths() would move C9 to the front, and the skipped file would
    // no longer lie between two taken ones.
    std::vector<std::string> sorted = {D + "20191029_105636_AB_C3.mp4", D + "20191029_105636_AB_C9.mp4",
                                       D + "20191029_105636_AB_C1.mp4"};
    std::vector<CGroupFile> got = GroupPaths(sorted);
    ASSERT_EQ(got.size(), 2u);
    // The first slot examines three files but takes two, C3 and C1. The walk then moves on by two,
    // to index 2, and finds C1 again for the second slot.
    EXPECT_EQ(got[0],
              slot("20191029_105636_AB", D + "20191029_105636_AB_C1.mp4", "", D + "20191029_105636_AB_C3.mp4", 2));
    EXPECT_EQ(got[1], slot("20191029_105636_AB", D + "20191029_105636_AB_C1.mp4", "", "", 1));
}

} // namespace
