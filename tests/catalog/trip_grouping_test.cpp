// Which recordings form one trip: a table of names and lengths, each with
// the trips it must give (keys in time order, trips oldest first).
#include "trip_grouping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace dashview;

namespace {

using Keys = std::vector<std::vector<std::string>>;

// Feeds names and lengths to GroupTrips() and compares the trips that come back, first in the
// order of the table, then shuffled, and last for the kind and times of a trip. A start time and a
// kind are read from the name, and the length gives the end, so a row can set up a gap, an overlap
// or a clock change with no files on disk. Group() translates the result from indices to names,
// which keeps the table readable.
struct Rec {
    std::string name;
    int64_t lengthMs = kUnknownLength;
};

struct Case {
    const char *what;
    std::vector<Rec> recordings;
    // Both orders count here: the names inside a trip run by time, and trips run oldest first,
    // with the names that carry no time at the end.
    Keys trips;
};

Keys Group(const std::vector<Rec> &recordings) {
    std::vector<TripInput> input;
    for (const Rec &r : recordings)
        input.push_back({r.name, r.lengthMs});
    Keys keys;
    for (const Trip &trip : GroupTrips(input)) {
        keys.emplace_back();
        // A trip holds indices into the input, and the input was filled in the order of the
        // recordings, so the same index finds the name.
        for (size_t i : trip.recordings)
            keys.back().push_back(recordings[i].name);
    }
    return keys;
}

// What decides is the next start against the end before it. 08:30:00 plus 60 s ends at 08:31:00,
// so 08:31:03 leaves 3 s and joins, while 08:31:04 leaves 4 s and cuts. A length of 62 s ends at
// 08:31:02, 2 s past the next start, and cuts too; half a second over is tolerated. Events are
// exempt from the overlap rule inside a drive. After a clock set back by ninety seconds the sorted
// starts lie 30 s apart with 60 s lengths, so each recording overlaps the next and four trips
// result.
const Case kCases[] = {
    {"one-minute recordings end to end",
     {{"20240517_083000_NF", 60000}, {"20240517_083100_NF", 60000}, {"20240517_083200_NF", 60000}},
     {{"20240517_083000_NF", "20240517_083100_NF", "20240517_083200_NF"}}},
    {"lengths unknown: a minute each",
     {{"20240517_083000_NF"}, {"20240517_083100_NF"}, {"20240517_083201_NF"}},
     {{"20240517_083000_NF", "20240517_083100_NF", "20240517_083201_NF"}}},
    {"a short recording, length known",
     {{"20240517_083000_NF", 10000}, {"20240517_083010_NF", 10000}},
     {{"20240517_083000_NF", "20240517_083010_NF"}}},
    {"three seconds between them still join",
     {{"20240517_083000_NF", 60000}, {"20240517_083103_NF", 60000}},
     {{"20240517_083000_NF", "20240517_083103_NF"}}},
    {"four seconds between them is a gap",
     {{"20240517_083000_NF", 60000}, {"20240517_083104_NF", 60000}},
     {{"20240517_083000_NF"}, {"20240517_083104_NF"}}},
    {"a minute missing is a gap",
     {{"20240517_083000_NF"}, {"20240517_083200_NF"}},
     {{"20240517_083000_NF"}, {"20240517_083200_NF"}}},
    {"half a second longer than the name says: no overlap",
     {{"20240517_083000_NF", 60500}, {"20240517_083100_NF", 60000}},
     {{"20240517_083000_NF", "20240517_083100_NF"}}},
    {"overlapping by two seconds cuts",
     {{"20240517_083000_NF", 62000}, {"20240517_083100_NF", 60000}},
     {{"20240517_083000_NF"}, {"20240517_083100_NF"}}},
    {"a length unknown cannot hide an overlap",
     {{"20240517_083000_NF"}, {"20240517_083010_NF", 60000}},
     {{"20240517_083000_NF"}, {"20240517_083010_NF"}}},
    {"clock set back half a minute mid-drive",
     {{"20240517_083000_NF", 60000},
      {"20240517_083100_NF", 60000},
      {"20240517_083130_NF", 60000},
      {"20240517_083230_NF", 60000}},
     {{"20240517_083000_NF", "20240517_083100_NF"}, {"20240517_083130_NF", "20240517_083230_NF"}}},
    {"clock set back ninety seconds: the minutes written twice interleave and never join",
     {{"20240517_083000_NF", 60000},
      {"20240517_083100_NF", 60000},
      {"20240517_083030_NF", 60000},
      {"20240517_083130_NF", 60000}},
     {{"20240517_083000_NF"}, {"20240517_083030_NF"}, {"20240517_083100_NF"}, {"20240517_083130_NF"}}},
    {"a length no recording has is damage: a minute is taken",
     {{"20240517_083000_NF", INT64_MAX}, {"20240517_083100_NF", 60000}},
     {{"20240517_083000_NF", "20240517_083100_NF"}}},
    {"over midnight",
     {{"20240517_235930_NF", 30000}, {"20240518_000000_NF", 60000}},
     {{"20240517_235930_NF", "20240518_000000_NF"}}},
    {"an event inside a drive stays in it",
     {{"20240517_083000_NF", 60000}, {"20240517_083040_EV", 20000}, {"20240517_083100_NF", 60000}},
     {{"20240517_083000_NF", "20240517_083040_EV", "20240517_083100_NF"}}},
    {"an event that took a driving recording's place carries the drive on",
     {{"20240517_083000_NF", 60000}, {"20240517_083100_EV", 60000}, {"20240517_083200_NF", 60000}},
     {{"20240517_083000_NF", "20240517_083100_EV", "20240517_083200_NF"}}},
    {"an event at the same second as a driving recording",
     {{"20240517_083100_EV", 20000}, {"20240517_083000_NF", 60000}, {"20240517_083100_NF", 60000}},
     {{"20240517_083000_NF", "20240517_083100_NF", "20240517_083100_EV"}}},
    {"an event beginning the drive",
     {{"20240517_083000_EV", 60000}, {"20240517_083100_NF", 60000}},
     {{"20240517_083000_EV", "20240517_083100_NF"}}},
    {"an event far from any drive is a trip of its own",
     {{"20240517_083000_NF", 60000}, {"20240517_090000_EV", 20000}},
     {{"20240517_083000_NF"}, {"20240517_090000_EV"}}},
    {"parked after driving is another trip",
     {{"20240517_083000_NF", 60000}, {"20240517_083100_PK", 60000}, {"20240517_083200_PK", 60000}},
     {{"20240517_083000_NF"}, {"20240517_083100_PK", "20240517_083200_PK"}}},
    {"a recording of another kind in between does not cut a drive",
     {{"20240517_083000_NF", 60000}, {"20240517_083030_PK", 10000}, {"20240517_083100_NF", 60000}},
     {{"20240517_083000_NF", "20240517_083100_NF"}, {"20240517_083030_PK"}}},
    {"names without a time are trips of their own, last",
     {{"2024O517_083000_NF", 60000}, {"20240517_083000_NF", 60000}, {"short"}},
     {{"20240517_083000_NF"}, {"2024O517_083000_NF"}, {"short"}}},
};

TEST(TripGroupingTest, JoinsWhatFollowsOnAndCutsTheRest) {
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    for (const Case &c : kCases)
        EXPECT_EQ(Group(c.recordings), c.trips) << c.what;
}

// The catalogue hands recordings newest first and folder by folder; the
// trips do not depend on that order.
TEST(TripGroupingTest, InputOrderDoesNotMatter) {
    // A fixed seed makes the shuffles repeat from run to run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (const Case &c : kCases) {
        // Shuffles a copy, since the table is constant and shared with the test above.
        std::vector<Rec> shuffled = c.recordings;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        Keys expected = c.trips, got = Group(shuffled);
        // Untimed names keep input order among themselves.
        EXPECT_EQ(got.size(), expected.size()) << c.what;
        // Sorts the trips but not the names inside them, so a wrong order within a trip still
        // fails. The order of the trips themselves is left to the table test.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << c.what;
    }
}

TEST(TripGroupingTest, TripTimesKindAndEnd) {
    // Out of time order on purpose: by start the first three are index 1 (08:30:00), 0 (08:31:00)
    // and 2 (08:31:40). The names carry channel suffixes, which must not disturb the time or the
    // kind.
    const std::vector<TripInput> input = {{"20240517_083100_NF_C1.mp4", 60000},
                                          {"20240517_083000_EV_C1.mp4", 60000},
                                          {"20240517_083140_EV_C2.mp4", 60000},
                                          {"20240517_090000_EV_C1.mp4", kUnknownLength}};
    const std::vector<Trip> trips = GroupTrips(input);
    ASSERT_EQ(trips.size(), 2u);
    // The trip begins with an event, yet the driving recording in it gives the kind.
    EXPECT_EQ(trips[0].kind, "NF");
    EXPECT_EQ(trips[0].recordings, (std::vector<size_t>{1, 0, 2}));
    EXPECT_EQ(trips[0].startMs, 1715934600000);
    // The last event starts 100 s into the trip and lasts 60 s, which gives 160 s; the driving
    // recording ends at 120 s, so the end must come from the event.
    EXPECT_EQ(trips[0].endMs, 1715934600000 + 160000); // the event inside ends last
    EXPECT_EQ(trips[1].kind, "EV");
    // The length is unknown, so the end is the start plus the rule's typical length. Reading it
    // from TripRule keeps this check right if the default changes.
    EXPECT_EQ(trips[1].endMs - trips[1].startMs, TripRule{}.typicalLengthMs);
}

} // namespace
