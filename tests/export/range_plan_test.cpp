// Which parts of which recordings a range takes, across a trip's recordings,
// and what it says about what it cannot take.
#include "range_plan.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace dashview::evidence;

// The start is given in whole seconds and the length in milliseconds, so Rec("B", 4, 4000) covers
// 4000 to 8000 ms of the trip. A length of -1 marks a recording whose length is not known.
SourceRecording Rec(const std::string &key, int64_t startS, int64_t lengthMs) {
    return {key, {key + "_C1.mp4", "", ""}, startS * 1000, lengthMs};
}

// Looks for part of a note's text, so a case need only hold the words that matter to it.
bool Says(const RangePlan &plan, const std::string &text) {
    for (const std::string &n : plan.notes)
        if (n.find(text) != std::string::npos)
            return true;
    return false;
}

// Writes each piece as recording:in-out@place with a space after it, so the expected strings end
// in a space too. "1:0-2500@1500 " is the first 2500 ms of the recording at index 1, placed 1500
// ms into the range.
std::string Pieces(const RangePlan &plan) {
    std::string s;
    for (const RangePiece &p : plan.pieces)
        s += std::to_string(p.recording) + ":" + std::to_string(p.inMs) + "-" + std::to_string(p.outMs) + "@" +
             std::to_string(p.rangeMs) + " ";
    return s;
}

// The range counts from the start of the named recording, not of the trip. In "from a later
// recording", B starts at 4000 ms, so 1000 to 5000 means 5000 to 9000 ms of the trip: B from 1000
// to its end, then the first 1000 ms of C, 3000 ms into the range.
TEST(RangePlan, TakesEachRecordingsPartOfTheRange) {
    const std::vector<SourceRecording> drive = {Rec("A", 0, 4000), Rec("B", 4, 4000), Rec("C", 8, 4000)};
    // An event recording inside the drive, and a recording starting a second
    // early (names count whole seconds) after a short one.
    const std::vector<SourceRecording> withEvent = {Rec("A", 0, 4000), Rec("EV", 1, 2000), Rec("B", 4, 4000)};
    // A runs to 4500 ms though B starts at 4000. The earlier recording keeps the shared half
    // second, so B is entered at 500 ms and no moment is taken twice.
    const std::vector<SourceRecording> overlap = {Rec("A", 0, 4500), Rec("B", 4, 4000)};
    // Nothing covers 4000 to 6000 ms. B keeps its true place, 3000 ms into a range that starts at
    // 3000, instead of closing up to A.
    const std::vector<SourceRecording> gap = {Rec("A", 0, 4000), Rec("B", 6, 4000)};
    const std::vector<SourceRecording> damaged = {Rec("A", 0, 4000), Rec("B", 4, -1), Rec("C", 64, 4000)};
    // The start of the next recording bounds the part left out: C starts at 8 s, which is 5 s into
    // a range from 3 s.
    const std::vector<SourceRecording> cutShort = {Rec("A", 0, 4000), Rec("B", 4, -1), Rec("C", 8, 4000)};
    struct Case {
        const char *what;
        const std::vector<SourceRecording> &trip;
        size_t named;
        int64_t from, to;
        std::string pieces;
        std::string note; // one note must hold this; empty: no notes
    } cases[] = {
        {"inside one recording", drive, 0, 1500, 3000, "0:1500-3000@0 ", ""},
        {"across a boundary", drive, 0, 2500, 6500, "0:2500-4000@0 1:0-2500@1500 ", ""},
        {"over a whole recording", drive, 0, 3000, 9000, "0:3000-4000@0 1:0-4000@1000 2:0-1000@5000 ", ""},
        {"from a later recording", drive, 1, 1000, 5000, "1:1000-4000@0 2:0-1000@3000 ", ""},
        {"past the trip's end", drive, 2, 3000, 6000, "2:3000-4000@0 ", "the trip ends 1 s into the range"},
        {"an event inside the drive", withEvent, 0, 0, 6000, "0:0-4000@0 2:0-2000@4000 ", ""},
        {"an early start", overlap, 0, 3000, 6000, "0:3000-4500@0 1:500-2000@1500 ", ""},
        {"a gap", gap, 0, 3000, 8000, "0:3000-4000@0 1:0-2000@3000 ", "no recording from 1 s to 3 s"},
        {"a damaged recording", damaged, 0, 3000, 62000, "0:3000-4000@0 ", "B left out (1 s to 59 s of the range)"},
        {"up to the next one", cutShort, 0, 3000, 10000, "0:3000-4000@0 2:0-2000@5000 ", "B left out (1 s to 5 s"},
        {"after a damaged one", damaged, 0, 3000, 66500, "0:3000-4000@0 2:0-2500@61000 ", "B left out"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const RangePlan plan = PlanRange(c.trip, c.named, c.from, c.to);
        EXPECT_EQ(Pieces(plan), c.pieces);
        if (std::string(c.note).empty())
            EXPECT_TRUE(plan.notes.empty()) << plan.notes.front();
        else
            EXPECT_TRUE(Says(plan, c.note)) << (plan.notes.empty() ? "no notes" : plan.notes.front());
    }
}

// A start equal to the recording's length is refused as well: A lasts 4000 ms, so its last usable
// start is 3999.
TEST(RangePlan, RefusesARangeThatIsNoRangeOfTheRecording) {
    const std::vector<SourceRecording> drive = {Rec("A", 0, 4000), Rec("B", 4, 4000)};
    struct Case {
        int64_t from, to;
        const char *says;
    } cases[] = {
        {2000, 2000, "--to must be after --from"},
        {3000, 1000, "--to must be after --from"},
        {-1, 1000, "before the recording"},
        {4000, 6000, "past the end of A, which lasts 4 s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.to));
        try {
            PlanRange(drive, 0, c.from, c.to);
            // Records a failure without throwing, so the catch below cannot swallow it and the
            // remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument &e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// Zeros are dropped only after the decimal point: 12500 ms loses them, while 60000 ms stays "60 s"
// and is not turned into minutes.
TEST(RangePlan, SecondsReadAsPeopleWriteThem) {
    EXPECT_EQ(Seconds(0), "0 s");
    EXPECT_EQ(Seconds(12500), "12.5 s");
    EXPECT_EQ(Seconds(123250), "123.25 s");
    EXPECT_EQ(Seconds(60000), "60 s");
}

} // namespace
