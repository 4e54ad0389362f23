// The card's incident list without its window: ranking across trips, the
// threshold filter and when a new survey is needed, the row texts, where a
// play starts, and the threshold kept in Player.ini.
#include "incident_ranking.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace dashview {
namespace {

// 2024-05-17 08:30:00 and 18:00:00 as if UTC.
constexpr int64_t kMorningMs = 1'715'934'600'000;
constexpr int64_t kEveningMs = kMorningMs + 9 * 3'600'000 + 30 * 60'000;

// An incident `sinceStartMs` into a trip of one-minute recordings.
Incident At(int64_t tripStartMs, size_t part, int64_t sinceStartMs, double g) {
    return {part, int32_t(sinceStartMs % 60'000), tripStartMs + sinceStartMs, g};
}

IncidentSurvey TwoTrips() {
    IncidentSurvey survey;
    survey.thresholdG = 0.3;
    survey.trips = {
        {"Morning",
         {"20240517_083000_NF", "20240517_083100_NF"},
         {At(kMorningMs, 1, 65'000, 0.55), At(kMorningMs, 0, 5'000, 0.31)}},
        {"Evening",
         {"20240517_180000_NF"},
         {At(kEveningMs, 0, 2'000, 0.9), At(kEveningMs, 0, 10'000, 0.55), At(kEveningMs, 7, 421'000, 0.4)}},
    };
    return survey;
}

// Rows as (trip, incident) pairs.
std::vector<std::pair<size_t, size_t>> Order(const std::vector<IncidentRow> &rows) {
    std::vector<std::pair<size_t, size_t>> order;
    for (const IncidentRow &r : rows)
        order.emplace_back(r.trip, r.incident);
    return order;
}

TEST(IncidentRanking, HighestPeakFirstAcrossTripsAboveTheThreshold) {
    const struct {
        double thresholdG;
        std::vector<std::pair<size_t, size_t>> order;
    } cases[] = {
        // Equal peaks (0.55): the morning's, earlier in the day, first.
        {0.3, {{1, 0}, {0, 0}, {1, 1}, {1, 2}, {0, 1}}},
        {0.4, {{1, 0}, {0, 0}, {1, 1}, {1, 2}}}, // a peak on the threshold is shown
        {0.56, {{1, 0}}},
        {1.5, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Order(RankIncidents(TwoTrips(), c.thresholdG)), c.order) << c.thresholdG;
    EXPECT_TRUE(RankIncidents({}, 0.1).empty());
}

TEST(IncidentRanking, RowsNameRecordingTimePeakAndTrip) {
    const auto rows = RankIncidents(TwoTrips(), 0.3);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1].recording, QStringLiteral("20240517_083100_NF"));
    EXPECT_EQ(rows[1].timeOfDay, QStringLiteral("08:31:05"));
    EXPECT_EQ(rows[1].peakG, QStringLiteral("0.55 g"));
    EXPECT_EQ(rows[1].tripLabel, QStringLiteral("Morning"));
    EXPECT_EQ(rows[3].recording, QString()) << "a part the survey did not name";
    EXPECT_EQ(TimeOfDayText(kMorningMs + 15 * 3'600'000 + 59'999), QStringLiteral("23:30:59"));
    EXPECT_EQ(PeakGText(0.405), QStringLiteral("0.41 g"));
    EXPECT_EQ(PeakGText(1.2), QStringLiteral("1.20 g"));
}

TEST(IncidentRanking, ALowerThresholdThanTheSurveysNeedsANewSurvey) {
    IncidentSurvey survey;
    survey.thresholdG = 0.4;
    const struct {
        double thresholdG;
        bool needed;
    } cases[] = {{0.35, true}, {0.39, true}, {0.4, false}, {0.1 + 0.3, false}, {0.8, false}};
    for (const auto &c : cases)
        EXPECT_EQ(NeedsNewSurvey(survey, c.thresholdG), c.needed) << c.thresholdG;
}

TEST(IncidentRanking, PlayStartsAFewSecondsBeforeButNeverBeforeTheStart) {
    const struct {
        int64_t moment, from;
    } cases[] = {{65'000, 65'000 - kPlayLeadMs}, {kPlayLeadMs, 0}, {1000, 0}, {0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(PlayFromMs(c.moment), c.from) << c.moment;
}

TEST(IncidentThresholdSetting, KeptInThePlayerSectionWithASoundDefault) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("Player.ini"));
    EXPECT_DOUBLE_EQ(ReadIncidentThreshold(ini), kDefaultIncidentG) << "no file";

    const struct {
        const char *text;
        double g;
    } cases[] = {
        {"0.25", 0.25},
        {"1.5", 1.5},
        {"abc", kDefaultIncidentG},
        {"0", kDefaultIncidentG},
        {"-0.5", kDefaultIncidentG},
        {"9", kDefaultIncidentG},
        {"", kDefaultIncidentG},
    };
    // A file of its own per case: QSettings keeps what it read of a file and
    // may miss a rewrite made behind its back within the same moment.
    int n = 0;
    for (const auto &c : cases) {
        const QString path = dir.filePath(QStringLiteral("Player%1.ini").arg(++n));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[PLAYER]\nLanguage=Korean\nIncidentG=") + c.text + "\n");
        file.close();
        EXPECT_DOUBLE_EQ(ReadIncidentThreshold(path), c.g) << c.text;
    }
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[PLAYER]\nLanguage=Korean\n");
    }

    ASSERT_TRUE(WriteIncidentThreshold(ini, 0.65));
    EXPECT_DOUBLE_EQ(ReadIncidentThreshold(ini), 0.65);
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Language=Korean")) << "the other keys stay";
    // Under a plain file no folder can be made: the failure is told.
    EXPECT_FALSE(WriteIncidentThreshold(ini + QStringLiteral("/Player.ini"), 0.5));
}

} // namespace
} // namespace dashview
