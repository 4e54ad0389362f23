// Parsing of single telemetry blocks and the time stamps of their records.
#include "mp4_fixture.h"
#include "telemetry.h"

#include <gtest/gtest.h>

using namespace fixture;
using dashview::CTextData;
using dashview::ParseTelemetryBlock;

namespace {

void parse(const Bytes &block, CTextData &data) {
    ParseTelemetryBlock(block.data(), int(block.size()), data);
}

Bytes padded(Bytes block, size_t size = 256, uint8_t fill = 0) {
    block.resize(size, fill);
    return block;
}

} // namespace

TEST(TelemetryBlock, UdtTwoAccOneGpsThenGarbage) {
    Bytes block = Block({Udt(), Acc(100, 250000, {0.5f, -1.25f, 1.0f, 2.0f, 3.0f, 4.0f}),
                         Acc(100, 300000, {-0.5f, 0.75f, 0.9f, -2.0f, -3.0f, -4.0f}),
                         Gps(101, 0, 'A', 37.123456789, -122.987654321, -7, 88.75f, 0.5f)});
    Append(block, {'X', 'Y', 'Z', 'A', 'C', 'C'});
    CTextData data;
    parse(padded(block), data);

    ASSERT_EQ(data.accSamples.size(), 2u);
    ASSERT_EQ(data.gpsFixes.size(), 1u);
    const auto &a = data.accSamples[0];
    EXPECT_EQ(a.accX, 0.5f);
    EXPECT_EQ(a.accY, -1.25f);
    EXPECT_EQ(a.accZ, 1.0f);
    EXPECT_EQ(a.accExtra1, 2.0f);
    EXPECT_EQ(a.accExtra2, 3.0f);
    EXPECT_EQ(a.accExtra3, 4.0f);
    EXPECT_EQ(a.timeMs, 0);
    EXPECT_EQ(data.accSamples[1].accExtra3, -4.0f);
    EXPECT_EQ(data.accSamples[1].timeMs, 50);
    const auto &g = data.gpsFixes[0];
    EXPECT_EQ(g.status, 'A');
    EXPECT_EQ(g.latitude, 37.123456789);
    EXPECT_EQ(g.longitude, -122.987654321);
    EXPECT_EQ(g.auxInt, -7);
    EXPECT_EQ(g.speed, 88.75f);
    EXPECT_EQ(g.auxFloat, 0.5f);
    EXPECT_EQ(g.timeMs, 0); // its own base, not the "ACC" one
}

// Where parsing must stop: no partial record is ever stored.
struct StopCase {
    const char *name;
    Bytes block;
    int length; // -1: the whole block
    size_t acc, gps;
};

class TelemetryBlockStops : public testing::TestWithParam<StopCase> {};

TEST_P(TelemetryBlockStops, StoresOnlyWholeRecordsBeforeTheStop) {
    const StopCase &c = GetParam();
    CTextData data;
    ParseTelemetryBlock(c.block.data(), c.length < 0 ? int(c.block.size()) : c.length, data);
    EXPECT_EQ(data.accSamples.size(), c.acc);
    EXPECT_EQ(data.gpsFixes.size(), c.gps);
}

static Bytes acc() {
    return Acc(5, 0, {1, 2, 3, 4, 5, 6});
}
static Bytes gps() {
    return Gps(5, 0, 'A', 1, 2, 3, 4, 5);
}
static Bytes many(const Bytes &record, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i)
        Append(out, record);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TelemetryBlockStops,
    testing::Values(StopCase{"UnknownFirstTag", padded(Block({{'a', 'c', 'c'}, acc()})), -1, 0, 0},
                    StopCase{"EmptyBlock", {}, 0, 0, 0}, StopCase{"TwoBytes", {'A', 'C'}, -1, 0, 0},
                    StopCase{"AccOneByteShort", acc(), 34, 0, 0}, StopCase{"AccExact", acc(), 35, 1, 0},
                    StopCase{"GpsOneByteShort", Block({acc(), gps()}), 35 + 39, 1, 0},
                    StopCase{"GpsExact", Block({acc(), gps()}), 35 + 40, 1, 1},
                    StopCase{"UdtCutShortThenNothing", Block({Udt(), acc()}), 5, 0, 0},
                    StopCase{"ZeroBytesEndTheBlock", padded(Block({gps(), acc()})), -1, 1, 1},
                    StopCase{"LengthBeyondRecordsIgnoresTheRest", padded(many(acc(), 7), 256, 0xEE), -1, 7, 0}),
    [](const testing::TestParamInfo<StopCase> &info) { return std::string(info.param.name); });

TEST(TelemetryBlock, AccStarting30BytesBeforeTheEndEndsTheBlock) {
    // Whole records cannot reach offset 226 of 256, so the block here is the
    // 254 bytes read at the end of a file: 5 ACC and 7 UDT fill 224 bytes.
    Bytes b = many(acc(), 5);
    for (int i = 0; i < 7; ++i)
        Append(b, Udt());
    ASSERT_EQ(b.size(), 224u);
    Append(b, acc());
    CTextData data;
    ParseTelemetryBlock(b.data(), 254, data);
    EXPECT_EQ(data.accSamples.size(), 5u);
}

// Time stamps: each kind from its own first record; a clock that steps back
// continues from the last stamp by the first non-zero step.
struct StampCase {
    const char *name;
    std::vector<std::pair<int32_t, int32_t>> times; // seconds, microseconds
    std::vector<int32_t> expected;
};

class TelemetryStamps : public testing::TestWithParam<StampCase> {};

TEST_P(TelemetryStamps, AccAndGpsAlike) {
    const StampCase &c = GetParam();
    CTextData data;
    // One record per block, so the bases must carry over between blocks.
    for (auto [s, us] : c.times) {
        parse(Block({Acc(s, us, {}), Gps(s, us, 'A', 0, 0, 0, 0, 0)}), data);
    }
    ASSERT_EQ(data.accSamples.size(), c.expected.size());
    ASSERT_EQ(data.gpsFixes.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(data.accSamples[i].timeMs, c.expected[i]) << "ACC " << i;
        EXPECT_EQ(data.gpsFixes[i].timeMs, c.expected[i]) << "GPS " << i;
    }
}

constexpr int32_t k10h = 36000;

INSTANTIATE_TEST_SUITE_P(
    Cases, TelemetryStamps,
    testing::Values(
        StampCase{"StepBack", {{k10h, 0}, {k10h, 100000}, {k10h, 200000}, {k10h - 1, 0}}, {0, 100, 200, 300}},
        StampCase{"MicrosTruncated", {{k10h, 0}, {k10h, 999999}, {k10h + 1, 999}}, {0, 999, 1000}},
        // -1500 us is -1 ms (toward zero), not -2: the next second is 1 ms on.
        StampCase{"NegativeMicrosTruncateTowardZero", {{k10h, -1500}, {k10h, 0}}, {0, 1}},
        StampCase{"StepIsFirstNonZero",
                  {{k10h, 0}, {k10h, 0}, {k10h, 250000}, {k10h, 900000}, {0, 0}, {0, 0}},
                  {0, 0, 250, 900, 1150, 1400}},
        StampCase{"StepBackBeforeAnyStepAddsZero", {{k10h, 0}, {k10h - 5, 0}}, {0, 0}},
        StampCase{"NegativeSecondsBase", {{-10, 0}, {-9, 500000}}, {0, 1500}},
        // Differences beyond 32 bits wrap instead of overflowing.
        StampCase{"WrapsAt32Bits", {{0, 0}, {3000000, 0}}, {0, int32_t(3000000000u)}},
        StampCase{"StepAfterWrapWraps",
                  {{0, 0}, {2147483, 647000}, {-1, 0}},
                  {0, INT32_MAX, -2}}), // INT32_MAX + INT32_MAX, wrapped
    [](const testing::TestParamInfo<StampCase> &info) { return std::string(info.param.name); });

TEST(TelemetryBlock, ClearStartsTheBasesOver) {
    CTextData data;
    parse(Block({Acc(1000, 0, {}), Acc(1001, 0, {})}), data);
    data.Clear();
    parse(Block({Acc(500, 0, {}), Acc(500, 20000, {})}), data);
    ASSERT_EQ(data.accSamples.size(), 2u);
    EXPECT_EQ(data.accSamples[0].timeMs, 0);
    EXPECT_EQ(data.accSamples[1].timeMs, 20);
}
