// A trip's distance, top speed and incidents from small made-up telemetry:
// fixes a second apart walking north, and G-sensor samples five a second.
#include "incidents.h"
#include "trip_route.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <limits>
#include <vector>

using namespace dashview;

namespace {

constexpr int64_t kStart = 1715934600000; // 2024-05-17 08:30:00
constexpr double kLat = 37.5665, kLon = 126.978;
constexpr double kMetresPerDegree = 111195.08; // of latitude, on the mean radius

CGPSData Fix(int32_t t, double lat, double lon, float kmh = 40, char status = 'A') {
    CGPSData f;
    f.timeMs = t;
    f.status = status;
    f.latitude = lat;
    f.longitude = lon;
    f.speed = kmh;
    return f;
}

// `seconds` fixes a second apart, `metres` north of each other, the first
// `fromMetres` north of kLat.
CTextData Walk(int seconds, double metres, double fromMetres = 0) {
    CTextData data;
    for (int s = 0; s < seconds; ++s)
        data.gpsFixes.push_back(Fix(s * 1000, kLat + (fromMetres + s * metres) / kMetresPerDegree, kLon));
    return data;
}

TEST(TripRouteTest, Haversine) {
    EXPECT_NEAR(HaversineMetres(0, 0, 1, 0), kMetresPerDegree, 0.1);
    EXPECT_NEAR(HaversineMetres(60, 10, 60, 11), kMetresPerDegree / 2, 1); // a degree east at 60 north
    EXPECT_EQ(HaversineMetres(kLat, kLon, kLat, kLon), 0);
    EXPECT_NEAR(HaversineMetres(0, 0, 0, 180), std::numbers::pi * 6371008.8, 1); // no NaN at the antipode
}

TEST(TripRouteTest, DistanceRunsOnAcrossRecordings) {
    // 10 m/s for 10 s, then the next recording goes on from 100 m.
    const CTextData first = Walk(10, 10), second = Walk(10, 10, 100);
    const TripRoute route = MeasureRoute({{kStart, &first}, {kStart + 10000, &second}});
    EXPECT_NEAR(route.metres, 190, 0.05);
    EXPECT_EQ(route.fixes, 20);
    EXPECT_FLOAT_EQ(route.topKmh, 40);
}

// An event recording inside a drive repeats seconds the drive holds.
TEST(TripRouteTest, AMomentMetTwiceCountsOnce) {
    const CTextData first = Walk(10, 10), event = Walk(4, 10, 50), second = Walk(10, 10, 100);
    const TripRoute route = MeasureRoute({{kStart, &first}, {kStart + 5000, &event}, {kStart + 10000, &second}});
    EXPECT_NEAR(route.metres, 190, 0.05);
    EXPECT_EQ(route.fixes, 20);
}

TEST(TripRouteTest, FixesThatPlaceNothingAreLeftOut) {
    CTextData data = Walk(3, 10);
    data.gpsFixes.insert(data.gpsFixes.begin() + 1, Fix(500, 0, 0, 120, 'V')); // no fix
    data.gpsFixes.push_back(Fix(3000, std::numeric_limits<double>::quiet_NaN(), kLon, 150));
    data.gpsFixes.push_back(Fix(3000, 95, kLon, 150));
    const TripRoute route = MeasureRoute({{kStart, &data}});
    EXPECT_NEAR(route.metres, 20, 0.01);
    EXPECT_EQ(route.fixes, 3);
    EXPECT_FLOAT_EQ(route.topKmh, 40);
}

TEST(TripRouteTest, JumpsNoCarMakesAreLeftOut) {
    struct Case {
        const char *what;
        size_t at;        // where the odd fix goes (replacing the walk's fix)
        double offMetres; // how far east it lies
        float kmh;
        double metres; // the route measured
        int fixes;
    } cases[] = {
        {"one fix 2 km off mid-trip", 5, 2000, 40, 90, 9},
        {"the first fix 2 km off", 0, 2000, 40, 80, 9},
        {"the last fix 2 km off", 9, 2000, 40, 80, 9},
        {"80 m off in a second is 288 km/h, a car can", 5, 80, 40, 10 * 7 + 2 * std::hypot(80.0, 10.0), 10},
        {"a speed no car makes does not count as top speed", 5, 0, 900, 90, 10},
    };
    for (const Case &c : cases) {
        CTextData data = Walk(10, 10);
        CGPSData &odd = data.gpsFixes[c.at];
        odd.longitude += c.offMetres / (kMetresPerDegree * std::cos(kLat * std::numbers::pi / 180));
        odd.speed = c.kmh;
        const TripRoute route = MeasureRoute({{kStart, &data}});
        EXPECT_NEAR(route.metres, c.metres, 0.5) << c.what;
        EXPECT_EQ(route.fixes, c.fixes) << c.what;
        EXPECT_FLOAT_EQ(route.topKmh, 40) << c.what;
    }
}

// A recording that could not be read leaves a hole; the route goes on
// after it, across the hole (the car was driving through it).
TEST(TripRouteTest, AnUnreadableRecordingKeepsTheRest) {
    const CTextData first = Walk(10, 10), third = Walk(10, 10, 200);
    const TripRoute route = MeasureRoute({{kStart, &first}, {kStart + 10000, nullptr}, {kStart + 20000, &third}});
    EXPECT_NEAR(route.metres, 290, 0.05);
    EXPECT_EQ(route.fixes, 20);
}

// Five samples a second for `seconds`, resting at `rest` (gravity through a
// tilted mounting) plus `jolt` at the samples listed.
CTextData Shakes(int seconds, const std::array<float, 3> &rest, const std::vector<std::pair<int, float>> &jolts,
                 int axis = 1) {
    CTextData data;
    for (int k = 0; k < seconds * 5; ++k) {
        CAccData a;
        a.timeMs = k * 200;
        a.accX = rest[0];
        a.accY = rest[1];
        a.accZ = rest[2];
        for (const auto &[at, g] : jolts)
            if (at == k)
                (axis == 0 ? a.accX : axis == 1 ? a.accY : a.accZ) += g;
        data.accSamples.push_back(a);
    }
    return data;
}

constexpr std::array<float, 3> kUpright{0, 0, 1};

TEST(IncidentsTest, RankedByPeakWithWhereAndWhen) {
    // A braking of three samples peaking at 0.6 g in the first recording,
    // an impact of 1.5 g in the second.
    const CTextData first = Shakes(10, kUpright, {{20, -0.5f}, {21, -0.6f}, {22, -0.45f}});
    const CTextData second = Shakes(10, kUpright, {{33, 1.5f}}, 0);
    const auto incidents = FindIncidents({{kStart, &first}, {kStart + 10000, &second}});
    ASSERT_EQ(incidents.size(), 2u);
    EXPECT_EQ(incidents[0].part, 1u);
    EXPECT_EQ(incidents[0].offsetMs, 6600);
    EXPECT_EQ(incidents[0].timeMs, kStart + 16600);
    EXPECT_NEAR(incidents[0].peakG, 1.5, 1e-6);
    EXPECT_EQ(incidents[1].part, 0u);
    EXPECT_EQ(incidents[1].offsetMs, 4200);
    EXPECT_NEAR(incidents[1].peakG, 0.6, 1e-6);
}

TEST(IncidentsTest, Threshold) {
    const CTextData data = Shakes(10, kUpright, {{5, 0.39f}, {20, 0.41f}, {40, 0.8f}});
    EXPECT_EQ(FindIncidents({{kStart, &data}}).size(), 2u);
    EXPECT_EQ(FindIncidents({{kStart, &data}}, 0.7).size(), 1u);
    EXPECT_EQ(FindIncidents({{kStart, &data}}, 1.0).size(), 0u);
}

// Gravity comes through whichever axes the camera's mounting gives it: a
// camera tilted 30 degrees reads the same braking as an upright one, and
// its gravity alone is no incident.
TEST(IncidentsTest, TiltedMounting) {
    const std::array<float, 3> tilted{0, 0.5f, 0.8660254f};
    const CTextData data = Shakes(10, tilted, {{20, -0.6f}});
    const auto incidents = FindIncidents({{kStart, &data}});
    ASSERT_EQ(incidents.size(), 1u);
    EXPECT_NEAR(incidents[0].peakG, 0.6, 1e-6);
    const CTextData still = Shakes(10, tilted, {});
    EXPECT_TRUE(FindIncidents({{kStart, &still}}).empty());
}

TEST(IncidentsTest, JoltsCloseTogetherAreOneIncident) {
    struct Case {
        const char *what;
        std::vector<std::pair<int, float>> jolts; // sample (200 ms each), g
        size_t incidents;
    } cases[] = {
        {"1.8 s apart", {{10, 0.5f}, {19, 0.7f}}, 1},
        {"2 s apart", {{10, 0.5f}, {20, 0.7f}}, 2},
        {"a run of 4 s with no pause of 2 s", {{10, 0.5f}, {15, 0.5f}, {20, 0.5f}, {25, 0.9f}, {30, 0.5f}}, 1},
    };
    for (const Case &c : cases) {
        const CTextData data = Shakes(10, kUpright, c.jolts);
        EXPECT_EQ(FindIncidents({{kStart, &data}}).size(), c.incidents) << c.what;
    }
}

// A braking that the camera cut between two recordings is one incident.
TEST(IncidentsTest, AcrossARecordingBoundary) {
    const CTextData first = Shakes(10, kUpright, {{49, -0.5f}});
    const CTextData second = Shakes(10, kUpright, {{0, -0.7f}});
    const auto incidents = FindIncidents({{kStart, &first}, {kStart + 10000, nullptr}, {kStart + 10000, &second}});
    ASSERT_EQ(incidents.size(), 1u);
    EXPECT_EQ(incidents[0].part, 2u);
    EXPECT_NEAR(incidents[0].peakG, 0.7, 1e-6);
}

} // namespace
