// The map's calls: the call-string parsing and quoting, the DrawCurrent
// steps, the track handed to the page and the local connection test.
#include "map_script.h"
#include "gps_fix.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using namespace dashview;

using testfix::Fix;

TEST(MapScript, ParsesCallStrings) {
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
        ASSERT_TRUE(parsed) << c.call;
        EXPECT_EQ(parsed->function, QString::fromUtf8(c.function)) << c.call;
        EXPECT_EQ(parsed->arguments, c.arguments) << c.call;
    }
    EXPECT_FALSE(ParseScriptCall(QString()));
    EXPECT_FALSE(ParseScriptCall(QStringLiteral("javascript:('a')")));
}

TEST(MapScript, QuotesNameAndEveryArgument) {
    const QString hostile = QStringLiteral("a\"b'c\\d</script>\n\u2028");
    const QString script = ScriptSource({QStringLiteral("F\"); evil(\""), {hostile, QStringLiteral("2")}});
    // The name and each argument appear only as JSON strings.
    const QString quotedArgs = script.section(QStringLiteral("f("), 1).section(QStringLiteral("); return"), 0, 0);
    const auto parsed = QJsonDocument::fromJson(("[" + quotedArgs + "]").toUtf8());
    ASSERT_TRUE(parsed.isArray()) << quotedArgs.toStdString();
    EXPECT_EQ(parsed.array().at(0).toString(), hostile);
    EXPECT_EQ(parsed.array().at(1).toString(), QStringLiteral("2"));
    EXPECT_TRUE(script.contains(QStringLiteral("window[\"F\\\"); evil(\\\"\"]"))) << script.toStdString();
}

TEST(MapScript, DrawCurrentCallIsLongitudeFirstWithSixDecimals) {
    EXPECT_EQ(DrawCurrentCall(127.25, 37.5), QStringLiteral("javascript:DrawCurrent('127.250000', '37.500000')"));
    EXPECT_EQ(DrawCurrentCall(-0.1234567, -33.9), QStringLiteral("javascript:DrawCurrent('-0.123457', '-33.900000')"));
}

TEST(MapScript, MarkerStepsOncePerSecondFromTheFirstValidFix) {
    CTextData data;
    data.gpsFixes = {Fix(0, 'V', 0, 0), Fix(1000, 'A', 37.5, 127.25), Fix(2000, 'V', 1, 1), Fix(3000, 'A', 37.6, 200),
                     Fix(4000, 'A', 37.7, 127.3)};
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
    EXPECT_EQ(NextMapCall(state, nullptr, 0), std::nullopt);
}

TEST(MapScript, TrackHoldsTheValidFixesWithTheirSeconds) {
    CTextData data;
    data.gpsFixes = {Fix(0, 'V', 0, 0), Fix(1000, 'A', 37.5, 127.25), Fix(2000, 'A', 95, 127),
                     Fix(3000, 'A', 37.6, 127.3)};
    const auto track = QJsonDocument::fromJson(TrackJson(data).toUtf8()).array();
    ASSERT_EQ(track.size(), 2);
    EXPECT_EQ(track.at(0).toArray(), (QJsonArray{37.5, 127.25, 1}));
    EXPECT_EQ(track.at(1).toArray(), (QJsonArray{37.6, 127.3, 3}));
    EXPECT_EQ(TrackJson(CTextData{}), QStringLiteral("[]"));
}

TEST(MapScript, DefaultRouteFromTheRoutingTables) {
    const std::string v4Header =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    const std::string v4Default = v4Header + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    const std::string v4Local = v4Header + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    const std::string zero(32, '0');
    const std::string v6Default = zero + " 00 " + zero +
                                  " 00 fd000000000000000000000000000001 00000400 00000002 "
                                  "00000000 00000003     eth0\n";
    const std::string v6Unreachable =
        zero + " 00 " + zero + " 00 " + zero + " ffffffff 00000001 00000000 00200200       lo\n";
    EXPECT_TRUE(HasDefaultRoute(v4Default, ""));
    EXPECT_FALSE(HasDefaultRoute(v4Local, ""));
    EXPECT_TRUE(HasDefaultRoute(v4Local, v6Default));
    EXPECT_FALSE(HasDefaultRoute(v4Local, v6Unreachable));
    EXPECT_FALSE(HasDefaultRoute("", ""));
    EXPECT_FALSE(HasDefaultRoute("garbage", "also garbage\n"));
}

} // namespace
