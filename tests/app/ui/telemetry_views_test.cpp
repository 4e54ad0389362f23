// The car-data and map views inside the main window while a demo recording
// with a hard braking plays: graph, speed digits, the map beside the video
// (offline), the layouts, and saving the telemetry.
#include "window_fixture.h"

#include "bitmap_slider.h"
#include "main_layout.h"
#include "skin.h"
#include "telemetry_export.h"
#include "wnd_car_data.h"
#include "wnd_gps_data.h"
#include "wnd_screen.h"
#include "wnd_screen_base.h"
#include "xvfb_server.h"

#include <QFile>
#include <QUrl>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <array>
#include <sstream>

namespace dashview::uitest {
namespace {

class TelemetryViewsTest : public WindowTest {
protected:
    // Plays the demo's event recording (the hard braking) with the map
    // offline and pauses once the views have drawn.
    CDashviewDlg &PlayEvent() {
        CIExplorerCtrl::SetModulePath(QStringLiteral(DASHVIEW_WEB_HOST_MODULE));
        CDashviewDlg &w = MakeWindow();
        w.MapView()->SetPagePath(QStringLiteral(DASHVIEW_MAP_PAGE));
        w.MapView()->SetConnectivityTest([] { return false; });
        OpenFolder(FlatDemoFolder(dir_));
        const auto texts = ListTexts();
        const auto event =
            std::find_if(texts.begin(), texts.end(), [](const std::string &t) { return t.ends_with("_EV"); });
        EXPECT_NE(event, texts.end());
        eventRow_ = int(event - texts.begin());
        SelectRow(eventRow_);
        // The web engine starts once per process and may hold the window for
        // seconds on a busy machine, longer than the short recording lasts:
        // start it before playing, so the pause below lands in this recording.
        EXPECT_TRUE(w.MapView()->Navigate(QUrl(QStringLiteral("about:blank"))));
        EXPECT_TRUE(WaitFor([&] { return w.MapView()->PageReady(); }, 60000)) << "the web engine did not start";
        Click(IDC_PLAY);
        // Paused at once: the web engine's start may hold the window longer
        // than the short recording lasts.
        Click(IDC_PAUSE);
        EXPECT_TRUE(WaitFor([&] { return w.MapView()->PageReady(); }, 60000)) << "the map page did not load";
        w.OnSliderTrack(IDC_POSITION_SLIDER, 2500); // into the braking, still paused
        // A report from before the jump (the pause may land late, near the
        // end, where the car stands) must not be taken for the jump's.
        EXPECT_TRUE(WaitFor(
            [&] {
                const int at = w.Slider(IDC_POSITION_SLIDER)->GetPos();
                return at >= 2000 && at < 3000 && !w.CarData()->Graph().isNull() && w.CarData()->ShownDigitsValue();
            },
            30000));
        return w;
    }

    int eventRow_ = -1;

    // The speed readout as the window paints it.
    QImage PaintedReadout(CDashviewDlg &w) {
        QImage image(kNormalWindowSize, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        w.CarData()->PaintSpeed(painter);
        return image;
    }
};

TEST_F(TelemetryViewsTest, PlayingShowsGraphDigitsAndMap) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = PlayEvent();
    CWndCarData *car = w.CarData();
    EXPECT_GT(car->Duration(), 0) << "the duration was handed over";
    ASSERT_FALSE(car->Graph().isNull());
    // The position line stands somewhere inside the strip.
    const QImage graph = car->Graph().convertToFormat(QImage::Format_RGB32);
    bool line = false;
    for (int x = 0; x < graph.width() && !line; ++x)
        line = (graph.pixel(x, 2) & 0xffffff) == (kPositionLineColour & 0xffffff);
    EXPECT_TRUE(line);

    // The digits of the shown speed are the skin's digits at their places.
    const auto speed = car->ShownDigitsValue();
    ASSERT_TRUE(speed);
    const QImage readout = PaintedReadout(w);
    const auto digits = SpeedDigits(*speed);
    const int xs[3] = {730, 787, 843};
    for (int i = 0; i < 3; ++i) {
        const QImage expected =
            res::SkinBitmap(205 + digits[size_t(i)], 1.0).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(readout.copy(xs[i], 588, 51, 74), expected) << "digit " << i;
    }

    EXPECT_EQ(w.MapView()->geometry(), QRect(657, 41, 361, 239));
    EXPECT_TRUE(w.MapView()->isVisible());
    EXPECT_FALSE(w.MapView()->LoadedOnline());
    SaveScreenshot(QStringLiteral("main-telemetry-offline.png"));
}

// The web view draws through OpenGL; placed inside the main window it made Qt
// re-create the main window's native windows, the video panes among them,
// while the engine was drawing into them.
TEST_F(TelemetryViewsTest, TheMapAppearsInItsPlaceAndLeavesTheVideoPanesAlone) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CIExplorerCtrl::SetModulePath(QStringLiteral(DASHVIEW_WEB_HOST_MODULE));
    CDashviewDlg &w = MakeWindow();
    w.MapView()->SetPagePath(QStringLiteral(DASHVIEW_MAP_PAGE));
    w.MapView()->SetConnectivityTest([] { return false; });
    OpenFolder(FlatDemoFolder(dir_));
    const WId mainWindow = w.winId();
    std::array<WId, 3> panes{};
    for (int i = 0; i < 3; ++i)
        panes[size_t(i)] = w.VideoArea()->Pane(i)->winId();

    DoubleClickRow(2); // 083020_NF: three channels and a track; the map starts with it
    ASSERT_TRUE(WaitFor([&] { return w.MapView()->PageReady(); }, 60000)) << "the map page did not load";
    EXPECT_EQ(w.winId(), mainWindow);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.VideoArea()->Pane(i)->winId(), panes[size_t(i)]) << "pane " << i;
    QWidget *view = w.MapView()->View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->mapToGlobal(QPoint(0, 0)), w.MapView()->mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(view->size(), w.MapView()->size());

    // The engine still draws where the panes are.
    DoubleClickRow(2);
    ASSERT_TRUE(WaitForPosition(500, 40000));
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(LitPixels(i), 0) << "pane " << i;
}

// The next recording's first fixes have no speed: its readout shows dashes,
// never the last recording's speed, until its own first valid fix.
TEST_F(TelemetryViewsTest, TheNextRecordingShowsDashesUntilItsOwnFirstValidFix) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = PlayEvent();
    ASSERT_GT(w.CarData()->ShownDigitsValue().value_or(0), 0) << "the braking car is moving";
    const auto texts = ListTexts();
    const auto first = std::find(texts.begin(), texts.end(), "20240517_083000_NF");
    ASSERT_NE(first, texts.end());
    DoubleClickRow(int(first - texts.begin())); // no fix in its first 2 s; then 0 km/h
    Click(IDC_PAUSE);
    EXPECT_EQ(w.CarData()->ShownDigitsValue(), std::nullopt);
    EXPECT_TRUE(w.CarData()->ShowsDashes());

    // Into its second second, still without a fix: the reports reach the
    // views, and still show no number.
    w.OnSliderTrack(IDC_POSITION_SLIDER, 1500);
    ASSERT_TRUE(WaitFor([&] { return w.Slider(IDC_POSITION_SLIDER)->GetPos() >= 1000; }, 30000));
    EXPECT_EQ(w.CarData()->ShownDigitsValue(), std::nullopt);
    const QImage readout = PaintedReadout(w);
    EXPECT_FALSE(readout.copy(w.CarData()->SpeedRect()).allGray()) << "the readout is drawn";
    for (int x : {730, 787, 843}) {
        const QImage cell = readout.copy(x, 588, 51, 74);
        for (int d = 0; d < 10; ++d)
            EXPECT_NE(cell, res::SkinBitmap(205 + d, 1.0).toImage().convertToFormat(QImage::Format_RGB32))
                << "a digit " << d << " at " << x;
    }

    // Its first valid fix says 0 km/h.
    w.OnSliderTrack(IDC_POSITION_SLIDER, 2200);
    EXPECT_TRUE(WaitFor([&] { return w.CarData()->ShownDigitsValue() == 0; }, 30000))
        << "shows " << w.CarData()->ShownDigitsValue().value_or(-1);
    EXPECT_FALSE(w.CarData()->ShowsDashes());
}

// Whatever ends a recording (a declined recovery, another card) takes its
// track and marker off the map; the next recording with fixes brings its own.
TEST_F(TelemetryViewsTest, TheMapGoesWithTheRecordingThatEnded) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CIExplorerCtrl::SetModulePath(QStringLiteral(DASHVIEW_WEB_HOST_MODULE));
    CDashviewDlg &w = MakeWindow();
    w.MapView()->SetPagePath(QStringLiteral(DASHVIEW_MAP_PAGE));
    w.MapView()->SetConnectivityTest([] { return false; });
    OpenCard(CopyOfDemoCard(dir_));
    constexpr int kCut = 2, kWithTrack = 3; // 083024_NF (cut), 083020_NF
    ASSERT_EQ(ListTexts().at(kCut), "20240517_083024_NF (cut)");
    const QRect shown(657, 41, 361, 239);

    // The web engine starts first, and the short recording stays paused, so
    // it does not end (and play on) while the page loads.
    ASSERT_TRUE(w.MapView()->Navigate(QUrl(QStringLiteral("about:blank"))));
    ASSERT_TRUE(WaitFor([&] { return w.MapView()->PageReady(); }, 60000)) << "the web engine did not start";
    DoubleClickRow(kWithTrack);
    Click(IDC_PAUSE);
    ASSERT_TRUE(WaitFor([&] { return w.MapView()->PageReady(); }, 60000)) << "the map page did not load";
    ASSERT_EQ(w.MapView()->geometry(), shown);
    DoubleClickRow(kCut); // the recovery is declined
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(State(), STATE_STOPPED);
    EXPECT_EQ(w.MapView()->size(), QSize(0, 0));
    EXPECT_FALSE(w.MapView()->MapLoaded());
    QString pageState;
    w.MapView()->RunScript(QStringLiteral("javascript:DashviewState()"), [&](const QString &r) { pageState = r; });
    ASSERT_TRUE(WaitFor([&] { return !pageState.isEmpty(); }, 30000));
    EXPECT_TRUE(pageState.contains(QStringLiteral("\"trackPoints\":0"))) << pageState.toStdString();
    EXPECT_TRUE(pageState.contains(QStringLiteral("\"marker\":null"))) << pageState.toStdString();

    DoubleClickRow(kWithTrack);
    Click(IDC_PAUSE);
    EXPECT_EQ(w.MapView()->geometry(), shown);
    const QString other = dir_.filePath(QStringLiteral("other-card.img"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(DemoDir() + "/card.img"), other));
    OpenCard(other.toStdString());
    EXPECT_EQ(State(), STATE_STOPPED);
    EXPECT_EQ(w.MapView()->size(), QSize(0, 0)) << "the last card's track stays";
    EXPECT_FALSE(w.CarData()->ShowsDashes());
    EXPECT_EQ(w.CarData()->ShownDigitsValue(), std::nullopt);
}

TEST_F(TelemetryViewsTest, MaximisedKeepsMapGraphAndDigitsStopBringsBackTheLogo) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = PlayEvent();
    ASSERT_TRUE(w.CarData()->ShownDigitsValue());
    Click(IDC_FULL);
    ASSERT_TRUE(WaitFor([&] { return w.size() != kNormalWindowSize; }, 3000)) << "the window did not grow";
    const Layout full = FullScreenLayout(w.size(), true);
    EXPECT_EQ(w.MapView()->geometry(), full.at(IDC_MAP).rect);
    EXPECT_GT(w.MapView()->height(), 239) << "the map takes the taller column";
    EXPECT_TRUE(w.MapView()->isVisible());
    EXPECT_TRUE(w.CarData()->isVisible());
    EXPECT_TRUE(w.CarData()->ShownDigitsValue());
    EXPECT_EQ(w.CarData()->SpeedRect(), full.at(IDW_SPEED_READOUT).rect);
    // The digits are painted at the readout's new place.
    QImage painted(w.size(), QImage::Format_RGB32);
    painted.fill(Qt::black);
    {
        QPainter painter(&painted);
        w.CarData()->PaintSpeed(painter);
    }
    EXPECT_FALSE(painted.copy(w.CarData()->SpeedRect()).allGray());
    SaveScreenshot(QStringLiteral("main-maximised-playing.png"));

    Click(IDC_SMALL);
    ASSERT_TRUE(WaitFor([&] { return w.size() == kNormalWindowSize; }, 3000));
    EXPECT_EQ(w.MapView()->geometry(), QRect(657, 41, 361, 239)) << "the loaded map comes back";
    EXPECT_TRUE(w.CarData()->ShownDigitsValue());
    Click(IDC_PLAY); // resumes without reloading the page
    EXPECT_TRUE(w.MapView()->PageReady());
    w.OnCommand(IDC_STOP);
    EXPECT_EQ(w.CarData()->ShownDigitsValue(), std::nullopt);
    EXPECT_TRUE(PaintedReadout(w).copy(w.CarData()->SpeedRect()).allGray()) << "nothing painted over the logo";
}

TEST_F(TelemetryViewsTest, SavesTrackAndSamplesOfThePlayingRecording) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = PlayEvent();
    gpxFile_ = dir_.filePath(QStringLiteral("track.gpx"));
    csvFile_ = dir_.filePath(QStringLiteral("samples.csv"));
    ASSERT_TRUE(w.SaveTelemetry(true));
    ASSERT_TRUE(w.SaveTelemetry(false));
    ASSERT_EQ(telemetryProposals_.size(), 2u);
    // The recording's own name, with the kind's extension.
    const QString key = QString::fromStdString(ListTexts()[size_t(eventRow_)]);
    EXPECT_TRUE(telemetryProposals_[0].startsWith(key) && telemetryProposals_[0].endsWith(QStringLiteral(".gpx")))
        << telemetryProposals_[0].toStdString();
    EXPECT_TRUE(telemetryProposals_[1].startsWith(key) && telemetryProposals_[1].endsWith(QStringLiteral(".csv")));

    const CTextData *data = w.PlayingTelemetry();
    ASSERT_NE(data, nullptr);
    std::ostringstream csv;
    telemetry_tool::WriteCsv(csv, *data);
    QFile csvFile(csvFile_);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(csvFile.readAll().toStdString(), csv.str());
    QFile gpxFile(gpxFile_);
    ASSERT_TRUE(gpxFile.open(QIODevice::ReadOnly));
    const QByteArray gpx = gpxFile.readAll();
    EXPECT_TRUE(gpx.contains("<gpx")) << gpx.left(200).toStdString();
    EXPECT_TRUE(gpx.contains("<trkpt"));
    // Named by the recording; each point at its fix's UTC time, the first
    // at the recording's start (its clock is UTC).
    EXPECT_TRUE(gpx.contains("<name>" + key.toUtf8() + "_C1</name>")) << gpx.left(400).toStdString();
    EXPECT_EQ(gpx.count("<time>"), gpx.count("<trkpt"));
    EXPECT_TRUE(gpx.contains("<time>2024-05-17T08:30:18.000Z</time>")) << gpx.left(600).toStdString();

    // A file that cannot be written is reported, not claimed as saved.
    gpxFile_ = dir_.filePath(QStringLiteral("no/such/folder/track.gpx"));
    asked_.clear();
    EXPECT_FALSE(w.SaveTelemetry(true));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_TRUE(asked_[0].contains(gpxFile_));
    gpxFile_.clear(); // cancelled
    EXPECT_FALSE(w.SaveTelemetry(true));
}

} // namespace
} // namespace dashview::uitest
