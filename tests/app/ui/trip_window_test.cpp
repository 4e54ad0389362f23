// Trips in the window: the list's trip rows over the recordings of a card of
// two drives, the survey's figures in them, and a trip row played as one.
#include "trip_card.h"
#include "window_fixture.h"

#include "bitmap_slider.h"
#include "control_ids.h"
#include "incident_ranking.h"
#include "slider_marks.h"
#include "text_data.h"
#include "playback_note.h"

#include <QLabel>

#include <algorithm>
#include <cstdlib>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

namespace dashview::uitest {
namespace {

using Keys = std::vector<std::string>;

const Keys kAllRows = {"20240517_100000_PK", "20240517_091100_NF", "20240517_091000_NF", "20240517_083200_NF",
                       "20240517_083120_EV", "20240517_083100_NF", "20240517_083000_NF"};

class TripWindowTest : public WindowTest {
protected:
    CDashviewDlg &OpenTripCard() {
        CDashviewDlg &w = MakeWindow();
        const std::string card = CopyOfTripCard(dir_);
        EXPECT_FALSE(card.empty());
        OpenCard(card);
        return w;
    }
    // Played once the survey is done, so that the trip's figures and
    // incidents are in when it plays.
    CDashviewDlg &OpenTripCardSurveyed() {
        CDashviewDlg &w = OpenTripCard();
        EXPECT_TRUE(WaitForSurvey());
        return w;
    }

    struct TripShown {
        std::string start; // the first 19 characters of its text
        Keys recordings;
        bool operator==(const TripShown &) const = default;
    };
    std::vector<TripShown> Trips() const {
        std::vector<TripShown> trips;
        for (QTreeWidgetItem *item : TripItems()) {
            trips.push_back({item->text(0).left(19).toStdString(), {}});
            for (int c = 0; c < item->childCount(); ++c)
                trips.back().recordings.push_back(item->child(c)->text(0).toStdString());
        }
        return trips;
    }

    QTreeWidgetItem *TripItem(const std::string &start) const {
        for (QTreeWidgetItem *item : TripItems())
            if (item->text(0).startsWith(QString::fromStdString(start)))
                return item;
        ADD_FAILURE() << "no trip row starts " << start;
        return nullptr;
    }

    Keys BoldRows() const {
        Keys bold;
        for (QTreeWidgetItem *item : RowItems())
            if (item->font(0).bold())
                bold.push_back(item->text(0).toStdString());
        return bold;
    }

    bool WaitForSurvey() {
        return WaitFor([this] { return window_->TripSurveyDone(); }, 120000);
    }
};

TEST_F(TripWindowTest, TwoDrivesShowAsTripRowsThatOpenToTheirRecordings) {
    CDashviewDlg &w = OpenTripCard();
    const std::vector<TripShown> expected = {
        {"2024-05-17 09:10:00", {"20240517_091100_NF", "20240517_091000_NF"}},
        {"2024-05-17 08:30:00",
         {"20240517_083200_NF", "20240517_083120_EV", "20240517_083100_NF", "20240517_083000_NF"}},
    };
    EXPECT_EQ(Trips(), expected);
    // The recording alone stays a row of its own, the newest at the top,
    // and the recordings keep their rows and order.
    ASSERT_EQ(w.List()->topLevelItemCount(), 3);
    EXPECT_EQ(w.List()->topLevelItem(0)->text(0).toStdString(), "20240517_100000_PK");
    EXPECT_EQ(ListTexts(), kAllRows);
    EXPECT_EQ(SelectedRow(), 0);

    // A click on a trip's arrow opens it.
    QTreeWidgetItem *trip = TripItem("2024-05-17 08:30:00");
    ASSERT_NE(trip, nullptr);
    ASSERT_FALSE(trip->isExpanded());
    EXPECT_TRUE(w.List()->visualItemRect(trip->child(0)).isEmpty());
    const QRect r = w.List()->visualItemRect(trip);
    QTest::mouseClick(w.List()->viewport(), Qt::LeftButton, {}, QPoint(w.List()->indentation() / 2, r.center().y()));
    EXPECT_TRUE(trip->isExpanded());
    EXPECT_FALSE(w.List()->visualItemRect(trip->child(3)).isEmpty());
}

TEST_F(TripWindowTest, AFilterKeepsTripsWholeAndShowsWhatItKeepsOfThem) {
    OpenTripCard();
    ASSERT_TRUE(WaitForSurvey());
    const QString wholeA = TripItem("2024-05-17 08:30:00")->text(0);
    struct Case {
        int filter;
        std::vector<TripShown> trips;
        Keys rows;
    } cases[] = {
        {IDC_DRIVING,
         {{"2024-05-17 09:10:00", {"20240517_091100_NF", "20240517_091000_NF"}},
          {"2024-05-17 08:30:00", {"20240517_083200_NF", "20240517_083100_NF", "20240517_083000_NF"}}},
         {"20240517_091100_NF", "20240517_091000_NF", "20240517_083200_NF", "20240517_083100_NF",
          "20240517_083000_NF"}},
        // The event alone under its drive.
        {IDC_EVENT, {{"2024-05-17 08:30:00", {"20240517_083120_EV"}}}, {"20240517_083120_EV"}},
        {IDC_PARKED, {}, {"20240517_100000_PK"}},
        {IDC_ALL,
         {{"2024-05-17 09:10:00", {"20240517_091100_NF", "20240517_091000_NF"}},
          {"2024-05-17 08:30:00",
           {"20240517_083200_NF", "20240517_083120_EV", "20240517_083100_NF", "20240517_083000_NF"}}},
         kAllRows},
    };
    for (const Case &c : cases) {
        Click(c.filter);
        EXPECT_EQ(Trips(), c.trips) << c.filter;
        EXPECT_EQ(ListTexts(), c.rows) << c.filter;
        // Its length, distance and top speed are the whole drive's.
        for (QTreeWidgetItem *item : TripItems()) {
            if (item->text(0).startsWith(QStringLiteral("2024-05-17 08:30:00"))) {
                EXPECT_EQ(item->text(0), wholeA) << c.filter;
            }
        }
    }
}

TEST_F(TripWindowTest, TheSurveyFillsEachTripsLengthDistanceAndTopSpeed) {
    CDashviewDlg &w = OpenTripCard();
    ASSERT_TRUE(WaitForSurvey());
    // "2024-05-17 08:30:00   3:00   1.2 km   56 km/h"
    static const QRegularExpression row(
        QStringLiteral("^(\\S+ \\S+)   (\\d+:\\d\\d)   (\\d+\\.\\d) km   (\\d+) km/h$"));
    struct Case {
        const char *start;
        const char *length; // by the recordings' own lengths
    } cases[] = {{"2024-05-17 09:10:00", "2:00"}, {"2024-05-17 08:30:00", "3:00"}};
    for (const Case &c : cases) {
        QTreeWidgetItem *trip = TripItem(c.start);
        ASSERT_NE(trip, nullptr);
        const QRegularExpressionMatch m = row.match(trip->text(0));
        ASSERT_TRUE(m.hasMatch()) << trip->text(0).toStdString();
        EXPECT_EQ(m.captured(2), QLatin1String(c.length)) << c.start;
        EXPECT_GT(m.captured(3).toDouble(), 0) << c.start;
        EXPECT_GT(m.captured(4).toInt(), 0) << c.start;
        EXPECT_TRUE(trip->toolTip(0).contains(m.captured(3) + QStringLiteral(" km"))) << c.start;
    }
    // Every trip of the card, the recording alone too, with its incidents
    // kept for the card's list of them.
    ASSERT_EQ(w.CatalogTrips().size(), 3u);
    for (const auto &figures : w.SurveyedTrips()) {
        ASSERT_TRUE(figures.has_value());
        EXPECT_EQ(figures->unread, 0);
        EXPECT_GT(figures->route.fixes, 0);
    }
}

TEST_F(TripWindowTest, PlayingATripRowPlaysItsRecordingsAsOneWithTheTimeOfDay) {
    CDashviewDlg &w = OpenTripCardSurveyed();
    DoubleClickItem(TripItem("2024-05-17 08:30:00"));
    ASSERT_TRUE(WaitFor([this] { return State() == STATE_PLAYING; }));
    // The event recording inside the second minute shows a moment the trip
    // shows already.
    EXPECT_EQ(w.Engine().GetSlotCount(), 3);
    EXPECT_EQ(w.PlayingTripSlot(), 0);
    EXPECT_EQ(BoldRows(), Keys{"20240517_083000_NF"});
    EXPECT_EQ(SelectedRow(), -1) << "the trip row stays selected";
    ASSERT_TRUE(WaitForPosition(1000));
    EXPECT_GE(w.Engine().GetDuration(), 179000) << "the slider covers the whole trip";
    ASSERT_TRUE(WaitFor([&] { return w.TripClock()->isVisible(); }));
    EXPECT_TRUE(w.TripClock()->text().startsWith(QStringLiteral("08:3"))) << w.TripClock()->text().toStdString();

    // A recording alone shows its time of day by the same rule.
    w.OnCommand(IDC_STOP);
    EXPECT_FALSE(w.TripClock()->isVisible());
    EXPECT_EQ(BoldRows(), Keys{});
    DoubleClickRow(0);
    ASSERT_TRUE(WaitFor([this] { return State() == STATE_PLAYING; }));
    EXPECT_EQ(w.PlayingTripSlot(), -1);
    ASSERT_TRUE(WaitForPosition(500));
    ASSERT_TRUE(WaitFor([&] { return w.TripClock()->isVisible(); }));
    EXPECT_TRUE(w.TripClock()->text().startsWith(QStringLiteral("10:00:0"))) << w.TripClock()->text().toStdString();
}

TEST_F(TripWindowTest, AStillOfATripNamesTheRecordingOnScreenAndTheTimeIntoIt) {
    CDashviewDlg &w = OpenTripCardSurveyed();
    DoubleClickItem(TripItem("2024-05-17 08:30:00"));
    ASSERT_TRUE(WaitFor([this] { return State() == STATE_PLAYING; }));
    Click(IDC_PAUSE);
    // 15 s into the trip's second recording (08:31:00).
    w.OnSliderTrack(IDC_POSITION_SLIDER, int(w.Engine().GetSlotStart(1)) + 15000);
    ASSERT_TRUE(WaitFor([&] { return w.PlayingTripSlot() == 1 && w.TripClock()->text().startsWith("08:31:15"); }))
        << w.TripClock()->text().toStdString();
    Click(IDC_CAPTURE); // the name is asked for, and the user cancels
    ASSERT_EQ(captureProposals_.size(), 1u);
    EXPECT_TRUE(captureProposals_[0].startsWith(QStringLiteral("20240517_083100_NF_083115_15.")))
        << captureProposals_[0].toStdString();
    // The trip card's camera clock runs with its GPS time.
    EXPECT_TRUE(w.TripClock()->text().contains(QStringLiteral("GPS 08:31:15 UTC (camera +0:00:00)")))
        << w.TripClock()->text().toStdString();
}

TEST_F(TripWindowTest, TheRecordingOnScreenIsMarkedAndOnePassedOverIsNoted) {
    CDashviewDlg &w = OpenTripCardSurveyed();
    DoubleClickItem(TripItem("2024-05-17 08:30:00"));
    ASSERT_TRUE(WaitFor([this] { return State() == STATE_PLAYING; }));
    // The engine's reports of a trip, as it sends them.
    w.OnPlayerPosition(PLAYER_SLOT, 1);
    EXPECT_EQ(w.PlayingTripSlot(), 1);
    EXPECT_EQ(BoldRows(), Keys{"20240517_083100_NF"});
    EXPECT_NE(w.PlayingTelemetry(), nullptr);
    w.OnPlayerPosition(PLAYER_POSITION, w.Engine().GetSlotStart(1) + 5000);
    // The camera's clock, and the GPS time by that recording's own fixes.
    EXPECT_EQ(w.TripClock()->text(), QStringLiteral("08:31:05  GPS 08:31:05 UTC (camera +0:00:00)"));
    w.OnPlayerPosition(PLAYER_SLOT_SKIPPED, 2);
    ASSERT_FALSE(w.Note()->Lines().isEmpty());
    EXPECT_TRUE(w.Note()->Lines().last().contains(QStringLiteral("20240517_083200_NF")))
        << w.Note()->Lines().last().toStdString();
    // At the trip's end it stops, and plays on with nothing else.
    w.OnPlayerPosition(PLAYER_END, 0);
    EXPECT_EQ(State(), STATE_STOPPED);
    EXPECT_EQ(SelectedRow(), -1);
    EXPECT_EQ(BoldRows(), Keys{});
    EXPECT_EQ(w.PlayingTripSlot(), -1);
}

TEST_F(TripWindowTest, EnterPlaysATripAndNextAndPrevLeaveItForTheRecordingsBesideIt) {
    CDashviewDlg &w = OpenTripCardSurveyed();
    w.List()->setCurrentItem(TripItem("2024-05-17 08:30:00"));
    w.List()->setFocus();
    QTest::keyClick(w.List(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([this] { return State() == STATE_PLAYING; }));
    EXPECT_EQ(w.PlayingTripSlot(), 0);
    // Next goes up, to the row above the trip: the other drive's first minute.
    Click(IDC_NEXT);
    ASSERT_TRUE(WaitFor([this] { return State() == STATE_PLAYING; }));
    EXPECT_EQ(SelectedRow(), 2);
    EXPECT_EQ(w.PlayingTripSlot(), -1);
    EXPECT_TRUE(TripItem("2024-05-17 09:10:00")->isExpanded());
    w.OnCommand(IDC_STOP);
    w.List()->setCurrentItem(TripItem("2024-05-17 09:10:00"));
    Click(IDC_PREV);
    ASSERT_TRUE(WaitFor([this] { return State() == STATE_PLAYING; }));
    EXPECT_EQ(SelectedRow(), 3);
}

// The graph and the map show the whole trip, the slider marks its event
// recording, and a click on the mark plays from just before it.
TEST_F(TripWindowTest, APlayedTripShowsItsWholeTelemetryAndAMarkThatPlaysFromJustBefore) {
    CDashviewDlg &w = OpenTripCardSurveyed();
    DoubleClickItem(TripItem("2024-05-17 08:30:00"));
    ASSERT_TRUE(WaitFor([this] { return State() == STATE_PLAYING; }));
    const CTextData *telemetry = w.PlayingTelemetry();
    ASSERT_NE(telemetry, nullptr);
    // One fix a second of the trip: the third minute's fixes are there.
    int lastValid = -1;
    for (size_t i = 0; i < telemetry->gpsFixes.size(); ++i)
        if (telemetry->gpsFixes[i].IsValid())
            lastValid = int(i);
    EXPECT_GE(lastValid, 170) << "the views show only part of the trip";

    // Clicked before the first picture is up: the jump waits for it.
    const std::vector<SliderMark> marks = w.Slider(IDC_POSITION_SLIDER)->Marks();
    const int64_t eventAt = w.Engine().GetSlotStart(1) + 20000; // 08:31:20, in the second minute
    auto event = std::find_if(marks.begin(), marks.end(), [&](const SliderMark &m) {
        return m.kind == SliderMarkKind::EventRecording && std::abs(m.position - eventAt) <= 1000;
    });
    ASSERT_NE(event, marks.end()) << "no mark for the event recording at " << eventAt << " ms";
    const int markAt = event->position;
    emit w.Slider(IDC_POSITION_SLIDER)->markClicked(markAt);
    const int64_t from = PlayFromMs(markAt);
    EXPECT_TRUE(WaitFor([&] {
        const int64_t at = w.Engine().GetPosition();
        return at >= from && at < markAt + 5000;
    })) << "playing from "
        << w.Engine().GetPosition() << " ms, not from just before " << markAt;
}

} // namespace
} // namespace dashview::uitest
