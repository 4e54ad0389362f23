// Where marks under the slider go and which one a click meets.
#include <gtest/gtest.h>

#include "slider_marks.h"

#include <optional>
#include <vector>

namespace dashview {
namespace {

using Kind = SliderMarkKind;

// Width 200, thumb 10: centres travel 5..195 over 0..100 (1.9 px a step).
constexpr SliderGeometry kPlain{200, 0, 0, 10, 0, 100};
// An hour-long trip in ms on a 624 px slider with an 18 px thumb: 606 px.
constexpr SliderGeometry kTrip{624, 0, 0, 18, 0, 3'600'000};

TEST(SliderMarks, PlacedAtTheThumbCentreOfTheirPositionEventsUnderIncidents) {
    const std::vector<SliderMark> marks = {{50, Kind::Incident},        {10, Kind::EventRecording},
                                           {-1, Kind::Incident},        {101, Kind::EventRecording},
                                           {100, Kind::EventRecording}, {0, Kind::Incident}};
    std::vector<std::pair<int, size_t>> placed;
    for (const PlacedMark &p : PlaceMarks(kPlain, marks))
        placed.emplace_back(p.x, p.index);
    // Out of the range: not drawn. Event recordings first, each kind in the order given.
    const std::vector<std::pair<int, size_t>> expected = {{24, 1}, {195, 4}, {100, 0}, {5, 5}};
    EXPECT_EQ(placed, expected);
    const auto trip = PlaceMarks(kTrip, {{1'800'000, Kind::Incident}});
    ASSERT_EQ(trip.size(), 1u);
    EXPECT_EQ(trip[0].x, 9 + 303);
}

TEST(SliderMarks, AClickMeetsTheNearestMarkWithinReach) {
    // Event at x 24 (10), incident at x 100 (50), event at x 100 (50), incident at x 43 (20).
    const std::vector<SliderMark> marks = {
        {10, Kind::EventRecording}, {50, Kind::Incident}, {50, Kind::EventRecording}, {20, Kind::Incident}};
    const struct {
        int x;
        std::optional<size_t> hit;
    } cases[] = {
        {24, 0},
        {24 - kMarkReach, 0},
        {24 + kMarkReach, 0},
        {24 - kMarkReach - 1, std::nullopt},
        {100, 1},           // the incident drawn over the event recording at the same x
        {33, std::nullopt}, // 9 from the event, 10 from the incident: out of reach of both
        {40, 3},
        {150, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarkAt(kPlain, marks, c.x), c.hit) << "x " << c.x;
    EXPECT_EQ(MarkAt(kPlain, {}, 24), std::nullopt);
    // Between two marks within reach of both, the nearer wins.
    EXPECT_EQ(MarkAt(kPlain, {{10, Kind::Incident}, {12, Kind::Incident}}, 27), 1u);
}

} // namespace
} // namespace dashview
