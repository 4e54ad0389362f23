/*
 * Checks the arithmetic behind a four-digit minutes and seconds clock: limiting a time to what
 * fits, splitting it into digits and finding which digits differ from those already shown. The
 * redraw cases run as separately named tests, while the clamp cases share one loop that prints the
 * failing input.
 */
#include <gtest/gtest.h>

#include "time_digits.h"

namespace dashview {
namespace {

using Places = std::array<bool, kDigitPlaces>;

struct ChangeCase {
    const char *name;
    ClockTime shown;
    ClockTime next;
    Places redraw; // minute tens, minute ones, second tens, second ones
};

// Places are compared digit by digit, not as whole numbers: from 12:34 to 02:04 only the two tens
// differ, so the ones stay as drawn.
const ChangeCase kChanges[] = {
    // A fresh picture already shows 00:00 but nothing counts as shown:
    // -1/10 is 0, -1%10 is -1, so only the ones places are redrawn.
    {"first_zero", kNothingShown, {0, 0}, {false, true, false, true}},
    {"first_with_tens", kNothingShown, {15, 30}, {true, true, true, true}},
    {"rollover_to_ten_minutes", {9, 59}, {10, 0}, {true, true, true, true}},
    {"one_second", {10, 0}, {10, 1}, {false, false, false, true}},
    {"ten_seconds", {10, 9}, {10, 10}, {false, false, true, true}},
    {"minute_tens_only", {5, 5}, {15, 5}, {true, false, false, false}},
    {"backwards_seek", {12, 34}, {2, 4}, {true, false, true, false}},
    {"unchanged", {7, 7}, {7, 7}, {false, false, false, false}},
};

class ChangedPlaces : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedPlaces, OnlyDigitsThatDifferAreRedrawn) {
    const ChangeCase &c = GetParam();
    EXPECT_EQ(ChangedDigitPlaces(c.shown, c.next), c.redraw);
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(TimeDigits, ChangedPlaces, ::testing::ValuesIn(kChanges),
                         [](const auto &info) { return std::string(info.param.name); });

struct ClampCase {
    int minutes;
    int seconds;
    ClockTime shown;
};

TEST(TimeDigits, ClampKeepsTheClockWithinTwoMinuteDigits) {
    // Too many seconds are cut, not carried: 3:75 gives 3:59, not 4:15. Too many minutes replace
    // the seconds as well, so 100:00 gives 99:59, and negative parts become 0.
    const ClampCase cases[] = {
        {0, 0, {0, 0}},   {99, 59, {99, 59}}, {100, 0, {99, 59}}, {250, 10, {99, 59}},
        {-3, -7, {0, 0}}, {3, 75, {3, 59}},   {42, 17, {42, 17}},
    };
    for (const ClampCase &c : cases) {
        const ClockTime got = ClampClockTime(c.minutes, c.seconds);
        EXPECT_EQ(got, c.shown) << c.minutes << ":" << c.seconds << " gave " << got.minutes << ":" << got.seconds;
    }
}

TEST(TimeDigits, DigitsAreTensAndOnesOfEachPart) {
    EXPECT_EQ(ClockDigits({9, 59}), (std::array<int, kDigitPlaces>{0, 9, 5, 9}));
    EXPECT_EQ(ClockDigits({10, 0}), (std::array<int, kDigitPlaces>{1, 0, 0, 0}));
}

} // namespace
} // namespace dashview
