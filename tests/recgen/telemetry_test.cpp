// The drive the telemetry describes, judged second by second through the
// record layout rather than through the generator's own types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "media_reader.hpp"
#include "telemetry_block.hpp"

using namespace recgen_test;

namespace {

// The drives start at this fixed time, so a stamp can be checked exactly as kStart plus the second
// asked for.
constexpr std::time_t kStart = 1700000000;

struct Second {
    std::vector<Acc> acc;
    Gps gps;
};

// One Drive is carried through the seconds in order. A block with the wrong number of records
// fails the test and ends the loop, so the result can be shorter than `seconds`; compare its size
// before indexing.
std::vector<Second> drive_seconds(bool parked, int seconds, uint32_t seed = 7) {
    recgen::Drive drive(seed, parked);
    std::vector<Second> out;
    for (int s = 0; s < seconds; ++s) {
        recgen::TelemetryBlock block = recgen::telemetry_block(drive, kStart, 0, s);
        Block b = parse_block(block.data(), block.size());
        EXPECT_EQ(b.acc.size(), 5u);
        EXPECT_EQ(b.gps.size(), 1u);
        // EXPECT does not stop the function, so this check is what keeps `b.gps[0]` from reading
        // an empty vector.
        if (b.acc.size() != 5 || b.gps.size() != 1)
            return out;
        out.push_back({b.acc, b.gps[0]});
    }
    return out;
}

// Flat-earth distance, good for the short step of one second. A degree of longitude shrinks with
// the cosine of the latitude: 0.001 degrees is about 111 m northward but only about 88 m eastward
// at latitude 37.5.
double metres(const Gps &a, const Gps &b) {
    constexpr double kRad = 3.14159265358979323846 / 180;
    double dy = (b.latitude - a.latitude) * kRad;
    double dx = (b.longitude - a.longitude) * kRad * std::cos(a.latitude * kRad);
    return 6371000.0 * std::hypot(dx, dy);
}

// A lost fix with zero coordinates falls outside this box, so check the status first.
bool in_seoul(const Gps &g) {
    return g.latitude > 37.40 && g.latitude < 37.70 && g.longitude > 126.80 && g.longitude < 127.20;
}

// Three cycles of the speed profile.
const std::vector<Second> &driving() {
    // Generated on the first call and then shared, so the tests must leave it unchanged.
    static const std::vector<Second> d = drive_seconds(false, 3 * 90);
    return d;
}

TEST(Drive, FixesStayInSeoulAndMoveAsFastAsTheSpeedSays) {
    const auto &d = driving();
    ASSERT_EQ(d.size(), 270u);
    for (size_t s = 1; s < d.size(); ++s) {
        const Gps &a = d[s - 1].gps, &b = d[s].gps;
        // A lost fix carries no position, so the step into it and the step out of it are both left
        // out of the distance check.
        if (a.status != 'A' || b.status != 'A')
            continue;
        SCOPED_TRACE("second " + std::to_string(s));
        EXPECT_TRUE(in_seoul(b));
        EXPECT_GE(b.speed, 0);
        EXPECT_LE(b.speed, 80);
        // Distance covered in one second lies between the two speeds' worth
        // (a turn at a waypoint cuts the corner a little).
        double low = std::min(a.speed, b.speed) / 3.6, high = std::max(a.speed, b.speed) / 3.6;
        // Speeds are in km/h and 3.6 turns them into metres per second. Between 36 and 54 km/h the
        // car covers 10 to 15 m, and 7.5 to 15.5 m is accepted. At a standstill the lower bound is
        // -0.5 and cannot fail.
        EXPECT_LE(metres(a, b), high + 0.5);
        EXPECT_GE(metres(a, b), low * 0.8 - 0.5);
    }
}

TEST(Drive, HasStopsLostFixesAndOneHardBrakingPerCycle) {
    const auto &d = driving();
    int lost = 0, stopped = 0, moving = 0;
    for (const Second &s : d) {
        lost += s.gps.status == 'V';
        if (s.gps.status == 'V') {
            EXPECT_EQ(s.gps.latitude, 0.0);
            EXPECT_EQ(s.gps.speed, 0.0f);
        }
        // A lost fix also reads speed 0, so without the status test it would count as a stop.
        stopped += s.gps.status == 'A' && s.gps.speed == 0;
        moving += s.gps.status == 'A' && s.gps.speed > 30;
    }
    // For 270 seconds this asks for 3 to 53 lost fixes and, below, at least 136 seconds faster
    // than 30 km/h.
    EXPECT_GE(lost, 3);
    EXPECT_LT(lost, int(d.size()) / 5);
    EXPECT_GE(stopped, 5);
    EXPECT_GT(moving, int(d.size()) / 2);

    // Hard braking: longitudinal below -0.5 g, in one stretch per cycle;
    // otherwise the car moves gently.
    int stretches = 0;
    // Kept outside both loops, so that braking which runs from one second into the next counts as
    // one stretch.
    bool braking = false;
    for (const Second &s : d)
        for (const Acc &a : s.acc) {
            bool hard = a.y < -0.5f;
            // Counts only the step from gentle to hard: -0.1, -0.6, -0.7, -0.1 adds one, not two.
            stretches += hard && !braking;
            braking = hard;
            EXPECT_GT(a.y, -0.8f);
            EXPECT_LT(std::abs(a.x), 0.2f);
            EXPECT_NEAR(a.z, 1.0f, 0.2f);
            // Leaves a gap between the two kinds: a value such as -0.45 is neither hard nor gentle
            // and fails.
            if (!hard) {
                EXPECT_GT(a.y, -0.4f);
            }
        }
    EXPECT_EQ(stretches, 3);
}

TEST(Drive, ParkedCarStandsStillWithAValidFix) {
    std::vector<Second> d = drive_seconds(true, 20);
    ASSERT_EQ(d.size(), 20u);
    for (const Second &s : d) {
        EXPECT_EQ(s.gps.status, 'A');
        EXPECT_TRUE(in_seoul(s.gps));
        EXPECT_EQ(s.gps.speed, 0.0f);
        // Compared exactly with the first fix: a parked position must not jitter, though the
        // sensor may.
        EXPECT_EQ(s.gps.latitude, d[0].gps.latitude);
        EXPECT_EQ(s.gps.longitude, d[0].gps.longitude);
        for (const Acc &a : s.acc) {
            EXPECT_LT(std::abs(a.x) + std::abs(a.y), 0.02f);
            EXPECT_NEAR(a.z, 1.0f, 0.02f);
        }
    }
}

TEST(Drive, SeedChangesOnlyTheSensorNoise) {
    std::vector<Second> a = drive_seconds(false, 30, 1), b = drive_seconds(false, 30, 2);
    ASSERT_EQ(a.size(), b.size());
    bool noise_differs = false;
    for (size_t s = 0; s < a.size(); ++s) {
        EXPECT_EQ(a[s].gps.latitude, b[s].gps.latitude);
        EXPECT_EQ(a[s].gps.speed, b[s].gps.speed);
        // One differing sample is enough, since two noisy values may happen to agree. `acc[0]`
        // exists because drive_seconds stores only seconds with five samples.
        noise_differs = noise_differs || a[s].acc[0].z != b[s].acc[0].z;
    }
    EXPECT_TRUE(noise_differs);
    // And the same seed gives the same bytes.
    recgen::Drive d1(5, false), d2(5, false);
    // Two fresh drives are used so that neither has made a block before the comparison.
    EXPECT_EQ(recgen::telemetry_block(d1, kStart, 12.0, 3), recgen::telemetry_block(d2, kStart, 12.0, 3));
}

TEST(TelemetryBlock, StampsEachRecordWithItsMomentInTheSecond) {
    recgen::Drive drive(1, false);
    // The same offset of 100.0 goes into the three calls and must not show in the stamps, which
    // follow `second` alone.
    for (int second : {0, 1, 59}) {
        recgen::TelemetryBlock block = recgen::telemetry_block(drive, kStart, 100.0, second);
        Block b = parse_block(block.data(), block.size());
        EXPECT_EQ(b.udt, 1);
        ASSERT_EQ(b.acc.size(), 5u);
        ASSERT_EQ(b.gps.size(), 1u);
        EXPECT_TRUE(b.rest_zero);
        for (int j = 0; j < 5; ++j) {
            EXPECT_EQ(b.acc[size_t(j)].seconds, kStart + second);
            // Five samples share the second evenly, 200 ms apart: the one at j = 3 is stamped
            // 600000 microseconds.
            EXPECT_EQ(b.acc[size_t(j)].micros, j * 200000);
        }
        EXPECT_EQ(b.gps[0].seconds, kStart + second);
        // Records come in the order UDT, ACC x5, GPS.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(block.data()), 3), "UDT");
        // UDT takes 7 bytes and each ACC 35, so the last ACC starts at 7 + 4 * 35 = 147 and GPS at
        // 182.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(block.data() + 7), 3), "ACC");
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(block.data() + 7 + 4 * 35), 3), "ACC");
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(block.data() + 7 + 5 * 35), 3), "GPS");
    }
}

} // namespace
