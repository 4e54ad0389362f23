// Which GPS fix a playback position selects.
#include "telemetry.h"

#include <gtest/gtest.h>

using dashview::CGPSData;
using dashview::CTextData;
using dashview::LookupGpsFix;

namespace {

// Twenty valid fixes, one per second, fix i stamped i*1000 + skew[i].
CTextData fixes(int32_t skew12 = 0, char status12 = 'A') {
    CTextData data;
    for (int i = 0; i < 20; ++i) {
        CGPSData fix;
        fix.status = i == 12 ? status12 : 'A';
        fix.timeMs = i * 1000 + (i == 12 ? skew12 : 0);
        fix.latitude = i;
        data.gpsFixes.push_back(fix);
    }
    return data;
}

struct LookupCase {
    int64_t positionMs;
    int32_t fix12TimeMs;
    char status12;
    int expected; // index of the fix returned, or -1
};

class GpsLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(GpsLookup, SelectsTheFixOfTheSecondWithin500Ms) {
    const LookupCase &c = GetParam();
    CTextData data = fixes(c.fix12TimeMs - 12000, c.status12);
    const CGPSData *fix = LookupGpsFix(data, c.positionMs);
    if (c.expected < 0) {
        EXPECT_EQ(fix, nullptr);
    } else {
        ASSERT_NE(fix, nullptr);
        EXPECT_EQ(fix, &data.gpsFixes[size_t(c.expected)]);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GpsLookup,
                         testing::Values(
                             // At 12 400 ms fix 12 counts when stamped 11 901 .. 12 899.
                             LookupCase{12400, 11901, 'A', 12}, LookupCase{12400, 11900, 'A', -1},
                             LookupCase{12400, 12899, 'A', 12}, LookupCase{12400, 12900, 'A', -1},
                             // At 12 600 ms: 12 101 .. 13 099.
                             LookupCase{12600, 12101, 'A', 12}, LookupCase{12600, 12100, 'A', -1},
                             LookupCase{12600, 13099, 'A', 12}, LookupCase{12600, 13100, 'A', -1},
                             // Only 'A' is a valid fix.
                             LookupCase{12000, 12000, 'V', -1}, LookupCase{12000, 12000, 0, -1},
                             LookupCase{12000, 12000, 'a', -1},
                             // The index is the second; the neighbours are never consulted.
                             LookupCase{12999, 12000, 'A', -1}, LookupCase{0, 12000, 'A', 0},
                             LookupCase{19499, 12000, 'A', 19}, LookupCase{20000, 12000, 'A', -1},
                             LookupCase{-1000, 12000, 'A', -1}, LookupCase{INT64_MIN, 12000, 'A', -1},
                             LookupCase{INT64_MAX, 12000, 'A', -1}));

TEST(GpsLookupEmpty, NoFixes) {
    CTextData data;
    EXPECT_EQ(LookupGpsFix(data, 0), nullptr);
    EXPECT_EQ(LookupGpsFix(data, 500), nullptr);
}

} // namespace
