// The list by trips: each trip opens to the list's own rows under the
// filter in use, newest first.
#include "trip_list.h"

#include <gtest/gtest.h>

using namespace dashview;

namespace {

// Checks how trips are shown and played. Show() filters the entries into list rows, hands entries
// and rows together to BuildTripRows(), and reduces the result to plain text, duration and keys
// for comparing. Trips are formed from the entries before the filter counts, so a filter changes
// which rows a trip opens to but not its start or duration. The last test follows the playing
// side, from GroupEntryTrips() to TripRecordings().
CGroupFile Entry(const std::string &key, const std::string &folder) {
    CGroupFile e;
    e.strKey = key;
    e.strPath[0] = "/img/card.img/Brix/" + folder + "/" + key + "_C1.mp4";
    e.nFiles = 1;
    return e;
}

struct Shown {
    std::string text;
    int64_t durationMs;
    std::vector<std::string> keys;
    // The defaulted comparison goes member by member, which lets EXPECT_EQ compare whole lists of
    // trips.
    bool operator==(const Shown &) const = default;
};

std::vector<Shown> Show(const std::vector<CGroupFile> &entries, const std::string &filter) {
    const std::vector<ListRow> rows = BuildListRows(entries, filter);
    std::vector<Shown> shown;
    for (const TripRow &t : BuildTripRows(entries, rows)) {
        shown.push_back({t.text, t.durationMs, {}});
        // These indices point into the filtered rows, not into the entries, so they are valid only
        // with the same rows that BuildTripRows() was given.
        for (size_t r : t.rows)
            shown.back().keys.push_back(rows[r].text);
    }
    return shown;
}

TEST(TripListTest, TripsOpenToTheRowsTheFilterKeeps) {
    // A drive whose second minute the camera moved to EVENT, with an event
    // inside its first minute, then a stay parked.
    const std::vector<CGroupFile> entries = {
        Entry("20240517_090000_PK", "PARKED"), Entry("20240517_083200_NF", "DRIVING"),
        Entry("20240517_083100_EV", "EVENT"),  Entry("20240517_083000_NF", "DRIVING"),
        Entry("20240517_083040_EV", "EVENT"),
    };
    // The drive runs from 08:30:00 to a minute after 08:32:00, hence 180000 ms, and keeps that
    // under DRIVING and EVENT alike. A trip with no row left is dropped, as the parked one is
    // under both.
    struct Case {
        std::string filter;
        std::vector<Shown> trips;
    } cases[] = {
        {"",
         {{"2024-05-17 09:00:00", 60000, {"20240517_090000_PK"}},
          {"2024-05-17 08:30:00",
           180000,
           {"20240517_083200_NF", "20240517_083100_EV", "20240517_083040_EV", "20240517_083000_NF"}}}},
        // The event in the driving recording's place still joins the drive.
        {"DRIVING", {{"2024-05-17 08:30:00", 180000, {"20240517_083200_NF", "20240517_083000_NF"}}}},
        {"EVENT", {{"2024-05-17 08:30:00", 180000, {"20240517_083100_EV", "20240517_083040_EV"}}}},
        {"PHOTO", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Show(entries, c.filter), c.trips) << "filter " << c.filter;
}

TEST(TripListTest, ANameWithoutATimeIsShownByItsKey) {
    // The fifth character is the letter O, not a zero, so no time can be read: the key stands in
    // for the date and the duration is 0.
    const std::vector<CGroupFile> entries = {Entry("2024O517_083000_NF", "DRIVING")};
    const std::vector<Shown> expected = {{"2024O517_083000_NF", 0, {"2024O517_083000_NF"}}};
    EXPECT_EQ(Show(entries, ""), expected);
}

TEST(TripListTest, ATripPlayedPassesByTheEventsThatCopyAMomentItShows) {
    struct Case {
        const char *what;
        std::vector<std::string> keys; // one trip, in time order
        // True where the recording starts within a minute already covered: 08:30:20 lies before
        // 08:31:00, the end of the first. Starting at 08:31:00 itself is not inside, nor is a
        // driving recording at 08:30:59.
        std::vector<bool> inside;      // of each
    } cases[] = {
        {"an event inside a minute",
         {"20240517_083000_NF", "20240517_083020_EV", "20240517_083100_NF"},
         {false, true, false}},
        {"an event in a minute's place carries the drive",
         {"20240517_083000_NF", "20240517_083100_EV", "20240517_083200_NF"},
         {false, false, false}},
        {"a second event inside the same minute",
         {"20240517_083000_NF", "20240517_083010_EV", "20240517_083040_EV", "20240517_083100_NF"},
         {false, true, true, false}},
        {"names a second early still follow on", {"20240517_083000_NF", "20240517_083059_NF"}, {false, false}},
    };
    for (const Case &c : cases) {
        std::vector<CGroupFile> entries;
        // The kind begins at index 16 of a key, after the date, the time and their two
        // underscores; a key shorter than that would make substr throw.
        for (const std::string &key : c.keys)
            entries.push_back(Entry(key, key.substr(16) == "EV" ? "EVENT" : "DRIVING"));
        const std::vector<Trip> trips = GroupEntryTrips(entries);
        // Must stop the test on failure, because front() below needs a trip to exist.
        ASSERT_EQ(trips.size(), 1u) << c.what;
        const std::vector<TripRecording> recordings = TripRecordings(entries, trips.front());
        ASSERT_EQ(recordings.size(), c.keys.size()) << c.what;
        for (size_t i = 0; i < recordings.size(); ++i) {
            EXPECT_EQ(recordings[i].path, entries[trips.front().recordings[i]].strPath[0]) << c.what;
            EXPECT_EQ(recordings[i].inside, c.inside[i]) << c.what << ", recording " << i;
        }
    }
}

} // namespace
