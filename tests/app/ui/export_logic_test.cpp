// The window's export apart from its widgets: a range marked on a trip's
// timeline becomes the recording it starts in and seconds from its start,
// 20 s around a moment stays on the timeline, and the progress over all
// steps with its time left.
#include "export_progress.h"
#include "export_range.h"

#include <gtest/gtest.h>

namespace dashview {
namespace {

TEST(ExportRange, ARangeOnTheTimelineStartsInTheRecordingThatHoldsItsInPoint) {
    // Three recordings of a trip; the last one's start is not known yet.
    const std::vector<TimelineSlot> trip = {{"A", 0}, {"B", 60000}, {"C", -1}};
    const struct {
        int64_t a, b;
        std::optional<ExportMoment> expected;
    } cases[] = {
        {1000, 9000, ExportMoment{"A", 1000, 9000}},
        {9000, 1000, ExportMoment{"A", 1000, 9000}},     // out before in: the same range
        {55000, 75000, ExportMoment{"A", 55000, 75000}}, // runs on into B
        {60000, 61000, ExportMoment{"B", 0, 1000}},      // B's first moment is B's
        {130000, 140000, ExportMoment{"B", 70000, 80000}},
        {5000, 5000, std::nullopt}, // empty
        {-1, 5000, std::nullopt},   // a point not set
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        const auto got = RangeOnTimeline(trip, c.a, c.b);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->key, c.expected->key);
            EXPECT_EQ(got->fromMs, c.expected->fromMs);
            EXPECT_EQ(got->toMs, c.expected->toMs);
        }
    }
    EXPECT_FALSE(RangeOnTimeline({{"A", -1}}, 0, 1000));
}

TEST(ExportRange, TwentySecondsAroundAMomentStayOnTheTimeline) {
    const struct {
        int64_t at, duration, in, out;
    } cases[] = {
        {30000, 60000, 20000, 40000},
        {3000, 60000, 0, 20000},
        {59000, 60000, 40000, 60000},
        {4000, 12000, 0, 12000}, // shorter than 20 s: all of it
    };
    for (const auto &c : cases) {
        const TimelineSpan span = AroundMoment(c.at, c.duration);
        EXPECT_EQ(span.inMs, c.in) << c.at;
        EXPECT_EQ(span.outMs, c.out) << c.at;
    }
}

TEST(ExportRange, PackageNamesSayTheRange) {
    EXPECT_EQ(PackageName({"20240517_083016_NF", 1500, 21500}), "20240517_083016_NF_1.5-21.5s");
    EXPECT_EQ(PackageName({"20240517_083016_NF", 0, 20000}), "20240517_083016_NF_0-20s");
}

TEST(ExportProgress, CountsFinishedStepsAndTellsTheTimeLeftAtThePaceSoFar) {
    ExportProgress p(4, 1000);
    EXPECT_EQ(p.Fraction(), 0);
    EXPECT_EQ(p.LeftMs(), -1);
    p.Update("copying a", 0.5, 1100);
    EXPECT_DOUBLE_EQ(p.Fraction(), 0.125);
    EXPECT_EQ(p.LeftMs(), -1); // too soon to tell
    p.Update("copying a", 1.0, 3000);
    p.Update("copying b", 0.0, 3000);
    EXPECT_DOUBLE_EQ(p.Fraction(), 0.25);
    EXPECT_EQ(p.LeftMs(), 6000); // a quarter took 2 s
    p.Update("copying b", 1.0, 5000);
    p.Update("car data", 0, 5000);
    p.Update("report", 0.5, 6000);
    EXPECT_DOUBLE_EQ(p.Fraction(), 3.5 / 4);
    p.Update("report", 3.0, 6000); // a step's own overrun stays inside it
    EXPECT_DOUBLE_EQ(p.Fraction(), 1);
    EXPECT_EQ(p.LeftMs(), 0);
    // More steps than foreseen never go past the end.
    p.Update("extra", 1, 7000);
    EXPECT_DOUBLE_EQ(p.Fraction(), 1);
}

TEST(ExportProgress, TimeLeftReadsAsMinutesAndSeconds) {
    const struct {
        int64_t ms;
        const char *text;
    } cases[] = {{0, "0:00"}, {1, "0:01"}, {59000, "0:59"}, {65000, "1:05"}, {3600000, "60:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(MinutesSeconds(c.ms), c.text) << c.ms;
}

} // namespace
} // namespace dashview
