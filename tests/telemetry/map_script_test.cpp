// The map's calls: the call-string parsing and quoting, the DrawCurrent
// steps, the route and marks handed to the page, the speed bands and their
// legend, and the local connection test.
#include "map_script.h"
#include "gps_fix.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using namespace dashview;

using testfix::Fix;

// The parser has to cope with loosely written calls: text before the function name, either kind of
// quote, stray blanks, and commas or semicolons between arguments.
TEST(MapScript, ParsesCallStrings) {
    // The last row's C++ literal stands for two backslashes, and both must survive, because the
    // parser does not unescape anything.
    const struct {
        const char *call;
        const char *function;
        QStringList arguments;
    } cases[] = {
        {"javascript:DrawCurrent('127.250000', '37.500000')", "DrawCurrent", {"127.250000", "37.500000"}},
        {"  Name ( a,b;\t\"c\" )  ", "Name", {"a", "b", "c"}},
        {"javascript:NoArgs()", "NoArgs", {}},
        {"Bare", "Bare", {}},
        {"x:javascript:F('a\\\\b')", "F", {"a\\\\b"}}, // backslashes are no separators
    };
    for (const auto &c : cases) {
        const auto parsed = ParseScriptCall(QString::fromUtf8(c.call));
        // The result is an optional, so it has to be checked before the lines below dereference
        // it.
        ASSERT_TRUE(parsed) << c.call;
        EXPECT_EQ(parsed->function, QString::fromUtf8(c.function)) << c.call;
        EXPECT_EQ(parsed->arguments, c.arguments) << c.call;
    }
    // An empty string and a call without a function name both give no result instead of a call
    // with an empty name.
    EXPECT_FALSE(ParseScriptCall(QString()));
    EXPECT_FALSE(ParseScriptCall(QStringLiteral("javascript:('a')")));
}

TEST(MapScript, QuotesNameAndEveryArgument) {
    // Holds what could end a string or a script early: both quotes, a backslash, a closing script
    // tag, a line break, and U+2028, which JSON allows unescaped but older JavaScript treats as a
    // line end.
    const QString hostile = QStringLiteral("a\"b'c\\d</script>\n\u2028");
    // The function name is itself an attempt to close its string and start a second call, so it
    // needs quoting as much as the arguments do.
    const QString script = ScriptSource({QStringLiteral("F\"); evil(\""), {hostile, QStringLiteral("2")}});
    // The name and each argument appear only as JSON strings.
    const QString quotedArgs = script.section(QStringLiteral("f("), 1).section(QStringLiteral("); return"), 0, 0);
    // The text cut out between the call's opening bracket and the return that follows becomes a
    // JSON array once wrapped in square brackets. Getting the same characters back shows that
    // quoting loses nothing. The cut depends on the exact wording ScriptSource produces, so the
    // two must change together.
    const auto parsed = QJsonDocument::fromJson(("[" + quotedArgs + "]").toUtf8());
    ASSERT_TRUE(parsed.isArray()) << quotedArgs.toStdString();
    EXPECT_EQ(parsed.array().at(0).toString(), hostile);
    EXPECT_EQ(parsed.array().at(1).toString(), QStringLiteral("2"));
    // The name stays a single string used as a key of window, with its own quotes escaped.
    EXPECT_TRUE(script.contains(QStringLiteral("window[\"F\\\"); evil(\\\"\"]"))) << script.toStdString();
}

// The order is the reverse of Fix(), which takes latitude first. Values are rounded, not cut:
// -0.1234567 becomes -0.123457.
TEST(MapScript, DrawCurrentCallIsLongitudeFirstWithSixDecimals) {
    EXPECT_EQ(DrawCurrentCall(127.25, 37.5), QStringLiteral("javascript:DrawCurrent('127.250000', '37.500000')"));
    EXPECT_EQ(DrawCurrentCall(-0.1234567, -33.9), QStringLiteral("javascript:DrawCurrent('-0.123457', '-33.900000')"));
}

// One MapState goes through all the steps, so each expectation depends on the calls before it and
// the rows cannot be reordered.
TEST(MapScript, MarkerStepsOncePerSecondFromTheFirstValidFix) {
    CTextData data;
    data.gpsFixes = {Fix(0, 'V', 0, 0), Fix(1000, 'A', 37.5, 127.25), Fix(2000, 'V', 1, 1), Fix(3000, 'A', 37.6, 200),
                     Fix(4000, 'A', 37.7, 127.3)};
    // The old position is set on purpose: it must not be drawn at position 0, where this recording
    // has no valid fix yet.
    MapState state;
    state.latitude = 10; // left from an earlier recording
    state.longitude = 20;
    const struct {
        int64_t position;
        const char *call; // nullptr: no call
    } steps[] = {
        {0, nullptr}, // no valid fix of this recording yet: no marker
        {1000, "javascript:DrawCurrent('127.250000', '37.500000')"},
        {1400, nullptr},                                             // same second
        {2000, "javascript:DrawCurrent('127.250000', '37.500000')"}, // 'V' keeps the place
        {3000, nullptr},                                             // longitude 200 is out of range
        {3200, nullptr},                                             // tried again, still out of range
        {4000, "javascript:DrawCurrent('127.300000', '37.700000')"},
        {5000, nullptr}, // past the fixes
    };
    for (const auto &s : steps) {
        const auto call = NextMapCall(state, &data, s.position);
        if (s.call)
            EXPECT_EQ(call, QString::fromUtf8(s.call)) << "at " << s.position;
        else
            EXPECT_EQ(call, std::nullopt) << "at " << s.position;
    }
    // Without telemetry there is no call, even though the state still holds a position.
    EXPECT_EQ(NextMapCall(state, nullptr, 0), std::nullopt);
}

TEST(MapScript, TrackHoldsTheValidFixesWithTheirSecondsStampsAndSpeedColours) {
    CTextData data;
    // Fix 0 is not valid and fix 2 has a latitude beyond 90, so only fixes 1 and 3 reach the
    // track.
    data.gpsFixes = {Fix(0, 'V', 0, 0), Fix(1000, 'A', 37.5, 127.25), Fix(2000, 'A', 95, 127),
                     Fix(3040, 'A', 37.6, 127.3)};
    data.gpsFixes[1].speed = 45;
    data.gpsFixes[3].speed = -1; // the receiver gave none
    const auto track = QJsonDocument::fromJson(TrackJson(data).toUtf8()).array();
    ASSERT_EQ(track.size(), 2);
    // An entry holds latitude, longitude, second, exact stamp and colour. The second is kept
    // beside the stamp because they can differ: the other fix belongs to second 3 but is stamped
    // 3040 ms. 45 km/h falls in the 30-60 band, index 1.
    EXPECT_EQ(track.at(0).toArray(), (QJsonArray{37.5, 127.25, 1, 1000, ColourName(kSpeedBandColours[1])}));
    EXPECT_EQ(track.at(1).toArray(), (QJsonArray{37.6, 127.3, 3, 3040, ColourName(kUnknownSpeedColour)}));
    // No fixes still gives a valid, empty JSON array rather than empty text.
    EXPECT_EQ(TrackJson(CTextData{}), QStringLiteral("[]"));
    // 45 km/h is 28 mph: the first band there.
    const auto inMph = QJsonDocument::fromJson(TrackJson(data, SpeedUnit::Mph).toUtf8()).array();
    EXPECT_EQ(inMph.at(0).toArray().at(4).toString(), ColourName(kSpeedBandColours[1]));
}

TEST(SpeedBands, BandOfASpeedInEachUnit) {
    // The speed is always given in km/h and the unit only chooses the edges: 30, 60, 90, 120 km/h
    // or 20, 40, 60, 80 mph. The last band has no upper limit. A negative, NaN or infinite speed
    // has no band and gives -1, which must not be used as an index into the colours.
    const struct {
        double kmh;
        SpeedUnit unit;
        int band;
    } cases[] = {
        {0, SpeedUnit::Kmh, 0},
        {29.9, SpeedUnit::Kmh, 0},
        {30, SpeedUnit::Kmh, 1}, // an edge belongs to the band above
        {89.99, SpeedUnit::Kmh, 2},
        {119.9, SpeedUnit::Kmh, 3},
        {120, SpeedUnit::Kmh, 4},
        {299, SpeedUnit::Kmh, 4},
        {32.0, SpeedUnit::Mph, 0},                   // 19.9 mph
        {20 * kKmhPerMph, SpeedUnit::Mph, 1},        // 20 mph exactly
        {100, SpeedUnit::Mph, 3},                    // 62 mph
        {80 * kKmhPerMph + 0.01, SpeedUnit::Mph, 4}, // just past 80 mph
        {-1, SpeedUnit::Kmh, -1},
        {std::nan(""), SpeedUnit::Mph, -1},
        {std::numeric_limits<double>::infinity(), SpeedUnit::Kmh, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SpeedBand(c.kmh, c.unit), c.band) << c.kmh << " km/h in " << SpeedUnitName(c.unit).toStdString();
}

TEST(SpeedBands, LegendNamesEachBandInTheUnit) {
    const struct {
        SpeedUnit unit;
        QStringList labels;
    } cases[] = {
        {SpeedUnit::Kmh, {"< 30", "30-60", "60-90", "90-120", "120+"}},
        {SpeedUnit::Mph, {"< 20", "20-40", "40-60", "60-80", "80+"}},
    };
    // Both units share one list of colours, matched to the labels by index, so the legend and the
    // track agree only while the bands keep their order.
    for (const auto &c : cases) {
        const QJsonObject legend = QJsonDocument::fromJson(SpeedLegendJson(c.unit).toUtf8()).object();
        EXPECT_EQ(legend.value("unit").toString(), SpeedUnitName(c.unit));
        const QJsonArray bands = legend.value("bands").toArray();
        // Has to stop the test on a mismatch, because the loop indexes the labels and colours by
        // the legend's own size.
        ASSERT_EQ(bands.size(), c.labels.size());
        for (qsizetype i = 0; i < bands.size(); ++i) {
            EXPECT_EQ(bands.at(i).toObject().value("label").toString(), c.labels[i]);
            EXPECT_EQ(bands.at(i).toObject().value("colour").toString(), ColourName(kSpeedBandColours[i]));
        }
    }
    // Blanks around the name and upper or lower case do not matter. An unknown unit gives no
    // value, which leaves the choice of a default to the caller.
    EXPECT_EQ(ParseSpeedUnit(" MPH "), SpeedUnit::Mph);
    EXPECT_EQ(ParseSpeedUnit("km/h"), SpeedUnit::Kmh);
    EXPECT_EQ(ParseSpeedUnit("KMH"), SpeedUnit::Kmh);
    EXPECT_EQ(ParseSpeedUnit("knots"), std::nullopt);
}

TEST(MapScript, MarksSitAtTheNearestValidFix) {
    CTextData data;
    // Only the fixes at 0 and 2000 ms can hold a mark: the one at 1000 is not valid and the one at
    // 3000 has an impossible latitude.
    data.gpsFixes = {Fix(0, 'A', 37.0, 127.0), Fix(1000, 'V', 0, 0), Fix(2000, 'A', 37.2, 127.2),
                     Fix(3000, 'A', 95, 127)};
    // Distance is measured in time. A mark at 900 is 900 ms from the first usable fix and 1100
    // from the next, so it goes to 37.0; at 1200 the distances are 1200 and 800, so it goes to
    // 37.2. The reach is inclusive: exactly kMarkFixReachMs away still counts, one millisecond
    // more does not.
    const struct {
        const char *name;
        MapMark mark;
        std::optional<double> latitude; // none: left out
    } cases[] = {
        {"on_a_fix", {2000, MapMarkKind::Incident}, 37.2},
        {"between_fixes_nearer_the_first", {900, MapMarkKind::EventRecording}, 37.0},
        {"past_an_invalid_fix", {1200, MapMarkKind::Incident}, 37.2},
        {"past_an_out_of_range_fix", {3000, MapMarkKind::Incident}, 37.2},
        {"within_reach_after_the_last_fix", {2000 + kMarkFixReachMs, MapMarkKind::Incident}, 37.2},
        {"beyond_reach", {2001 + kMarkFixReachMs, MapMarkKind::Incident}, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto marks = QJsonDocument::fromJson(MarksJson(data, {c.mark}).toUtf8()).array();
        // A mark without a fix in reach is dropped altogether, so there is no entry to inspect.
        if (!c.latitude) {
            EXPECT_TRUE(marks.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(marks.size(), 1) << c.name;
        const QJsonArray m = marks.at(0).toArray();
        EXPECT_DOUBLE_EQ(m.at(0).toDouble(), *c.latitude) << c.name;
        EXPECT_EQ(m.at(2).toInteger(), c.mark.positionMs) << c.name; // a click plays the mark's moment
        const bool incident = c.mark.kind == MapMarkKind::Incident;
        EXPECT_EQ(m.at(3).toString(), incident ? "incident" : "event") << c.name;
        EXPECT_EQ(m.at(4).toString(), ColourName(incident ? kIncidentMarkColour : kEventRecordingMarkColour)) << c.name;
    }
}

// The tables are given as text in the layout Linux uses under /proc/net, so the test does not
// depend on the network of the machine it runs on.
TEST(MapScript, DefaultRouteFromTheRoutingTables) {
    const std::string v4Header =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // A default route has an all-zero destination and mask; the local route below has neither.
    const std::string v4Default = v4Header + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    const std::string v4Local = v4Header + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    // An IPv6 address is written as 32 hex digits without colons, so this is the all-zero address.
    const std::string zero(32, '0');
    const std::string v6Default = zero + " 00 " + zero +
                                  " 00 fd000000000000000000000000000001 00000400 00000002 "
                                  "00000000 00000003     eth0\n";
    // It has the same all-zero destination and prefix as the default route above, but its flags
    // mark it as rejecting traffic, so the destination alone cannot decide.
    const std::string v6Unreachable =
        zero + " 00 " + zero + " 00 " + zero + " ffffffff 00000001 00000000 00200200       lo\n";
    EXPECT_TRUE(HasDefaultRoute(v4Default, ""));
    EXPECT_FALSE(HasDefaultRoute(v4Local, ""));
    // A default route in either table is enough.
    EXPECT_TRUE(HasDefaultRoute(v4Local, v6Default));
    EXPECT_FALSE(HasDefaultRoute(v4Local, v6Unreachable));
    EXPECT_FALSE(HasDefaultRoute("", ""));
    // Text that does not parse counts as no route and is not an error.
    EXPECT_FALSE(HasDefaultRoute("garbage", "also garbage\n"));
}

} // namespace
