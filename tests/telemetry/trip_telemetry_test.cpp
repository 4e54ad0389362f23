// A trip's telemetry joined onto its timeline: offsets, moments met twice,
// recordings without telemetry, and the fix-per-second lookup the views use.
#include "trip_telemetry.h"

#include "gps_fix.h"
#include "telemetry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dashview {
namespace {

using testfix::Fix;

struct PartSpec {
    int64_t startMs;
    std::vector<int32_t> acc;   // sample stamps; accX carries the part's number
    std::vector<int32_t> fixes; // valid fixes' stamps; latitude carries the part's number
    bool missing = false;       // the recording could not be read
};

struct JoinCase {
    const char *name;
    std::vector<PartSpec> parts;
    std::vector<std::pair<int32_t, int>> acc;   // trip stamp, part
    std::vector<std::pair<int32_t, int>> fixes; // valid fixes: trip stamp, part
    size_t seconds;                             // fixes in the joined data, one per second
};

const JoinCase kCases[] = {
    {"consecutive_recordings_follow_each_other",
     {{0, {0, 500}, {0, 1000}}, {60'000, {0, 500}, {0, 1000}}},
     {{0, 0}, {500, 0}, {60'000, 1}, {60'500, 1}},
     {{0, 0}, {1000, 0}, {60'000, 1}, {61'000, 1}},
     62},
    {"event_recording_repeating_the_drive_is_not_doubled",
     {{0, {0, 1000, 2000, 3000}, {0, 1000, 2000, 3000}}, {1500, {0, 1000, 2000, 3000}, {0, 1000, 2000, 3000}}},
     // 1500, 2500 and 3500 fall in seconds the drive holds already.
     {{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}, {4500, 1}},
     {{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}, {4500, 1}},
     5},
    {"unreadable_and_unplaced_recordings_are_left_out",
     {{0, {0}, {0}}, {60'000, {0}, {0}, true}, {-1, {0}, {0}}, {120'000, {0}, {0}}},
     {{0, 0}, {120'000, 3}},
     {{0, 0}, {120'000, 3}},
     121},
    {"parts_given_out_of_order_come_out_in_time_order",
     {{60'000, {0}, {0}}, {0, {0, 100}, {0}}},
     {{0, 1}, {100, 1}, {60'000, 0}},
     {{0, 1}, {60'000, 0}},
     61},
    {"a_recording_starting_mid_second_keeps_its_own_stamps",
     {{0, {}, {0}}, {1700, {}, {0, 1000}}},
     {},
     {{0, 0}, {1700, 1}, {2700, 1}},
     3},
    {"no_telemetry_at_all", {{0, {}, {}, true}}, {}, {}, 0},
    {"a_damaged_stamp_far_past_the_trip_is_left_out",
     {{0, {0, 2'000'000'000}, {0, 2'000'000'000}}, {60'000, {0}, {0}}},
     {{0, 0}, {60'000, 1}},
     {{0, 0}, {60'000, 1}},
     61},
};

class TripTelemetryJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(TripTelemetryJoin, PlacesEachMomentOnceAtItsTripTime) {
    const JoinCase &c = GetParam();
    std::vector<CTextData> data(c.parts.size());
    std::vector<TimelinePart> parts;
    for (size_t p = 0; p < c.parts.size(); ++p) {
        for (int32_t t : c.parts[p].acc) {
            CAccData a;
            a.timeMs = t;
            a.accX = float(p);
            data[p].accSamples.push_back(a);
        }
        for (int32_t t : c.parts[p].fixes)
            data[p].gpsFixes.push_back(Fix(t, 'A', double(p), 127));
        parts.push_back({c.parts[p].startMs, c.parts[p].missing ? nullptr : &data[p]});
    }
    const CTextData trip = JoinTripTelemetry(parts);

    std::vector<std::pair<int32_t, int>> acc;
    for (const CAccData &a : trip.accSamples)
        acc.emplace_back(a.timeMs, int(a.accX));
    EXPECT_EQ(acc, c.acc);

    ASSERT_EQ(trip.gpsFixes.size(), c.seconds);
    std::vector<std::pair<int32_t, int>> fixes;
    for (size_t i = 0; i < trip.gpsFixes.size(); ++i) {
        const CGPSData &f = trip.gpsFixes[i];
        EXPECT_EQ(f.timeMs / 1000, int32_t(i)) << "second " << i;
        if (f.IsValid())
            fixes.emplace_back(f.timeMs, int(f.latitude));
    }
    EXPECT_EQ(fixes, c.fixes);
}

INSTANTIATE_TEST_SUITE_P(Cases, TripTelemetryJoin, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The views find the second recording's fixes at trip positions, as they
// find a single recording's at its own.
TEST(TripTelemetry, ViewsLookFixesUpAtTripPositions) {
    CTextData first, second;
    first.gpsFixes = {Fix(0, 'A', 37.0, 127), Fix(1000, 'A', 37.1, 127)};
    second.gpsFixes = {Fix(0, 'A', 37.5, 127), Fix(1000, 'V', 0, 0), Fix(2000, 'A', 37.7, 127)};
    const CTextData trip = JoinTripTelemetry({{0, &first}, {60'000, &second}});
    const struct {
        int64_t positionMs;
        std::optional<double> latitude;
    } lookups[] = {{1000, 37.1}, {30'000, std::nullopt}, {60'200, 37.5}, {61'000, std::nullopt}, {62'400, 37.7}};
    for (const auto &l : lookups) {
        const CGPSData *fix = LookupGpsFix(trip, l.positionMs);
        EXPECT_EQ(fix ? std::optional(fix->latitude) : std::nullopt, l.latitude) << "at " << l.positionMs;
    }
}

} // namespace
} // namespace dashview
