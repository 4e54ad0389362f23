// Speeds as the user reads them: the readout's whole numbers and the texts
// in km/h or mph, from the receiver's km/h.
#include "speed_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace dashview {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(SpeedUnitsTest, ReadoutAndTextInEachUnit) {
    struct Case {
        double kmh;
        SpeedUnit unit;
        std::optional<int> readout;
        const char *text;
    } cases[] = {
        {0, SpeedUnit::Kmh, 0, "0 km/h"},
        {0, SpeedUnit::Mph, 0, "0 mph"},
        {59.9, SpeedUnit::Kmh, 59, "60 km/h"}, // the readout truncates, the text rounds
        {100, SpeedUnit::Mph, 62, "62 mph"},   // 62.14
        {160.9344, SpeedUnit::Mph, 100, "100 mph"},
        {160.9, SpeedUnit::Mph, 99, "100 mph"}, // 99.98: never rounded up on the digits
        {-0.5, SpeedUnit::Kmh, 0, ""},          // noise at a standstill
        {-1, SpeedUnit::Kmh, std::nullopt, ""},
        {999.9, SpeedUnit::Kmh, 999, "1000 km/h"},
        {1000, SpeedUnit::Kmh, std::nullopt, "1000 km/h"},
        {1600, SpeedUnit::Mph, 994, "994 mph"}, // three digits hold it in mph only
        {kNaN, SpeedUnit::Mph, std::nullopt, ""},
        {std::numeric_limits<double>::infinity(), SpeedUnit::Kmh, std::nullopt, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ReadoutSpeed(c.kmh, c.unit), c.readout) << c.kmh << " " << SpeedUnitName(c.unit).toStdString();
        EXPECT_EQ(SpeedText(c.kmh, c.unit).toStdString(), c.text) << c.kmh;
    }
}

} // namespace
} // namespace dashview
