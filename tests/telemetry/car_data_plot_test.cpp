// The accelerometer strip's pixels and the speed readout's digits.
#include "car_data_plot.h"
#include "telemetry.h"
#include "test_file_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>

namespace {

namespace fs = std::filesystem;
using namespace dashview;

// A plain background with no pure green, so every pixel stays opaque.
QImage PlainBackground() {
    QImage image(kGraphWidth, kGraphHeight, QImage::Format_RGB32);
    image.fill(qRgb(8, 9, 11));
    return image;
}

CAccData Sample(int32_t t, float x, float y, float z) {
    CAccData s;
    s.timeMs = t;
    s.accX = x;
    s.accY = y;
    s.accZ = z;
    return s;
}

CGPSData Fix(int32_t t, char status, float speed) {
    CGPSData f;
    f.timeMs = t;
    f.status = status;
    f.speed = speed;
    return f;
}

QRgb Rgb(const QImage &image, int x, int y) {
    return image.pixel(x, y) & 0xffffff;
}
bool Is(const QImage &image, int x, int y, QRgb colour) {
    return Rgb(image, x, y) == (colour & 0xffffff);
}

// Rows of column x that carry `colour`.
std::vector<int> RowsOf(const QImage &image, int x, QRgb colour) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (Is(image, x, y, colour))
            rows.push_back(y);
    return rows;
}

fs::path DemoEventRecording() {
    const fs::path dir = fs::path(DASHVIEW_DEMO_RECORDINGS) / "EVENT";
    std::error_code ec;
    if (fs::is_directory(dir, ec))
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().extension() == ".mp4")
                return e.path();
    return {};
}

TEST(CarDataGraph, DemoBrakingPutsEachCurveOnItsRow) {
    const fs::path file = DemoEventRecording();
    if (file.empty())
        GTEST_SKIP() << "the demo recordings are not built (target recgen_demo)";
    CTextData data;
    ASSERT_GE(ExtractTelemetry(testops::PosixOps(), file.c_str(), data), 0);
    ASSERT_FALSE(data.accSamples.empty());
    const int32_t duration = data.accSamples.back().timeMs + 1;
    // The hardest deceleration of the event (forward axis most negative).
    const auto hardest = std::min_element(data.accSamples.begin(), data.accSamples.end(),
                                          [](const CAccData &a, const CAccData &b) { return a.accY < b.accY; });
    ASSERT_LT(hardest->accY, -0.4f) << "the demo event holds a hard braking";

    const QImage graph = RenderGraph(PlainBackground(), &data, duration, -1);
    ASSERT_FALSE(graph.isNull());
    const int x = int(hardest->timeMs * (591.0 / duration));
    // About 0.6 g of braking lies 9 rows below the centre line; the car's
    // vertical 1 g 15 rows above it; sideways it is close to the centre.
    const int yellowRow = int(30 - hardest->accY * 15);
    EXPECT_GE(yellowRow, 36);
    EXPECT_LE(yellowRow, 42);
    EXPECT_TRUE(Is(graph, x, yellowRow, kCurveColours[1]));
    const int redRow = int(30 - hardest->accZ * 15);
    EXPECT_NEAR(redRow, 15, 3);
    EXPECT_TRUE(Is(graph, x, redRow, kCurveColours[2]));
    const int greenRow = int(30 - hardest->accX * 15);
    EXPECT_NEAR(greenRow, 30, 3);
    EXPECT_TRUE(Is(graph, x, greenRow, kCurveColours[0]));
}

TEST(CarDataGraph, ClippedValueLeavesOnlyItsOwnCurve) {
    CTextData data;
    // The middle sample's forward value is 2.5 g: the yellow curve runs
    // straight past it, the other two still bend to that sample.
    data.accSamples = {Sample(0, 0, 0, 0), Sample(5000, 1.0f, 2.5f, -1.0f), Sample(10000, 0, 0, 0)};
    const QImage graph = RenderGraph(PlainBackground(), &data, 10000, -1);
    const int mid = int(5000 * 0.0591);
    EXPECT_EQ(RowsOf(graph, mid, kCurveColours[1]), std::vector<int>{30});
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < kGraphWidth; ++x)
            ASSERT_FALSE(Is(graph, x, y, kCurveColours[1])) << x << "," << y;
    EXPECT_TRUE(Is(graph, mid, 15, kCurveColours[0]));
    EXPECT_TRUE(Is(graph, mid, 45, kCurveColours[2]));
}

TEST(CarDataGraph, SamplesAfterTheDurationAreLeftOut) {
    CTextData data;
    // The last sample lies past the duration; a negative stamp counts as
    // far past it too.
    data.accSamples = {Sample(0, 0, 0, 1.0f), Sample(-5, 0, 0, -2.0f), Sample(4000, 0, 0, 1.0f),
                       Sample(4001, 0, 0, -2.0f)};
    const QImage graph = RenderGraph(PlainBackground(), &data, 4000, -1);
    for (int x = 0; x < kGraphWidth; ++x)
        EXPECT_TRUE(RowsOf(graph, x, kCurveColours[2]).empty() || RowsOf(graph, x, kCurveColours[2]).back() <= 30)
            << "column " << x;
}

TEST(CarDataGraph, PositionLineColumn) {
    CTextData data;
    data.accSamples = {Sample(0, 0, 0, 0), Sample(60000, 0, 0, 0)};
    const struct {
        int64_t position;
        int column;
    } cases[] = {{0, 0}, {30000, 295}, {60000, 590}};
    for (const auto &c : cases) {
        const QImage graph = RenderGraph(PlainBackground(), &data, 60000, c.position);
        EXPECT_EQ(RowsOf(graph, c.column, kPositionLineColour).size(), size_t(kGraphHeight))
            << "position " << c.position; // drawn over the curves
        EXPECT_TRUE(RowsOf(graph, 591, kPositionLineColour).empty());
    }
    // Past the duration, or without one, nothing is drawn at all.
    EXPECT_TRUE(RenderGraph(PlainBackground(), &data, 60000, 60001).isNull());
    EXPECT_TRUE(RenderGraph(PlainBackground(), &data, 0, 0).isNull());
}

// A trip of an hour at 10 samples a second: the whole hour fits the strip,
// a jolt at 45 minutes lands three quarters along, the line at half time.
TEST(CarDataGraph, AnHourLongTripFitsTheStrip) {
    constexpr int32_t hourMs = 3'600'000;
    CTextData data;
    for (int32_t t = 0; t <= hourMs; t += 100)
        data.accSamples.push_back(Sample(t, t == 2'700'000 ? 1.0f : 0.0f, 0, 0));
    const QImage graph = RenderGraph(PlainBackground(), &data, hourMs, hourMs / 2);
    ASSERT_FALSE(graph.isNull());
    EXPECT_EQ(RowsOf(graph, 295, kPositionLineColour).size(), size_t(kGraphHeight));
    // 2,700,000 ms * 591 / 3,600,000 = 443.25: the X curve climbs to row 15 there.
    EXPECT_EQ(RowsOf(graph, 443, kCurveColours[0]).front(), 15);
    // Elsewhere every curve lies flat on row 30, the last drawn on top.
    for (int x : {0, 200, 590})
        EXPECT_EQ(RowsOf(graph, x, kCurveColours[2]), std::vector<int>{30}) << "column " << x;
}

TEST(CarDataGraph, WithoutSamplesOnlyTheBackgroundShows) {
    CTextData data;
    data.gpsFixes = {Fix(0, 'A', 30)};
    const QImage background = PlainBackground();
    const QImage graph = RenderGraph(background, &data, 4000, 2000);
    ASSERT_FALSE(graph.isNull());
    EXPECT_EQ(graph.convertToFormat(QImage::Format_RGB32), background);
}

TEST(CarDataGraph, PureGreenBecomesTransparentCurveGreenDoesNot) {
    QImage background = PlainBackground();
    background.setPixel(100, 5, kGraphTransparent);
    CTextData data;
    data.accSamples = {Sample(0, 0, 0, 0), Sample(1000, 0, 0, 0)};
    const QImage graph = RenderGraph(background, &data, 1000, -1);
    EXPECT_EQ(qAlpha(graph.pixel(100, 5)), 0);
    EXPECT_EQ(qAlpha(graph.pixel(100, 30)), 255); // the green curve, cut out of nothing
    EXPECT_EQ(qAlpha(graph.pixel(101, 5)), 255);
}

// The speed readout over a run of positions of one recording.
TEST(SpeedReadout, DigitsFollowValidFixesOncePerSecond) {
    CTextData data;
    data.gpsFixes = {Fix(0, 'A', 7.9f),    Fix(1000, 'V', 55),
                     Fix(2000, 'A', 1000), Fix(3000, 'A', 123.4f),
                     Fix(4000, 'A', -3),   Fix(5000, 'A', std::numeric_limits<float>::infinity())};
    SpeedState state;
    const struct {
        int64_t position;
        std::optional<int> drawn;
    } steps[] = {
        {0, 7},                               // 7.9 km/h shows 007
        {400, {}},                            // same second: already shown
        {1000, 7},                            // 'V' keeps the speed, but the new second is drawn
        {2000, 7},                            // 1000 cannot be shown: the last speed stays
        {3000, 123}, {3000, {}}, {4000, 123}, // nor a negative speed
        {5000, 123},                          // nor one no int holds
        {6000, {}},                           // past the fixes
        {-1000, {}},
    };
    for (const auto &s : steps)
        EXPECT_EQ(NextSpeed(state, &data, s.position, false), s.drawn) << "at " << s.position;
    EXPECT_EQ(SpeedDigits(7), (std::array<int, 3>{0, 0, 7}));
    EXPECT_EQ(SpeedDigits(123), (std::array<int, 3>{1, 2, 3}));
}

// A recording starts with a new state (the car-data view makes it): before
// its first valid fix there is no speed at all, and then its own.
TEST(SpeedReadout, NothingBeforeTheFirstShowableSpeedAndSilentInFullScreen) {
    CTextData data;
    data.gpsFixes = {Fix(0, 'V', 0), Fix(1000, 'A', -3), Fix(2000, 'A', 1000), Fix(3000, 'A', 0.4f)};
    SpeedState state;
    EXPECT_EQ(NextSpeed(state, &data, 0, false), std::nullopt);
    EXPECT_EQ(NextSpeed(state, &data, 1000, false), std::nullopt);
    EXPECT_EQ(NextSpeed(state, &data, 2000, false), std::nullopt);
    EXPECT_EQ(NextSpeed(state, &data, 3000, true), std::nullopt) << "full screen draws nothing";
    EXPECT_EQ(NextSpeed(state, &data, 3000, false), 0);
    EXPECT_EQ(NextSpeed(state, nullptr, 4000, false), std::nullopt);
}

} // namespace
