// The map page really loaded in the web engine under Xvfb: what the page
// records of the program's calls, its track, its offline look, and a click
// on the track asking for a seek.
#include "qt_test_env.h"
#include "gps_fix.h"
#include "wnd_gps_data.h"
#include "xvfb_server.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>

namespace {

using namespace dashview;

// The web engine unloads the GL driver it drew with; blocks the driver keeps
// for the process would then reach the leak checker with nameless stacks.
// Kept loaded, they carry the driver's name.
const bool gl_driver_kept = [] {
    for (const char *lib : {"libGL.so.1", "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    return true;
}();

using testfix::Fix;

bool WaitFor(const std::function<bool()> &done, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Keeps every request of the page off the network and notes where it went.
class Blocker : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo &info) override {
        if (info.requestUrl().scheme() != QLatin1String("file")) {
            remoteHosts.append(info.requestUrl().host());
            info.block(true);
        }
    }
    QStringList remoteHosts; // the engine calls from the UI thread here
};

class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        DISPLAYTEST_REQUIRE_DISPLAY();
        data_.gpsFixes = {Fix(0, 'V', 0, 0), Fix(1000, 'A', 37.5, 127.25), Fix(2000, 'V', 0, 0),
                          Fix(3000, 'A', 37.5006, 127.2508), Fix(4000, 'A', 37.5012, 127.2515)};
        CIExplorerCtrl::SetModulePath(QStringLiteral(DASHVIEW_WEB_HOST_MODULE));
        view_ = std::make_unique<CWndGPSData>(nullptr);
        view_->SetPagePath(QStringLiteral(DASHVIEW_MAP_PAGE));
        view_->resize(361, 239);
        view_->show();
    }

    // Loads the page for data_ and waits for it.
    void Load(bool online) {
        view_->SetConnectivityTest([online] { return online; });
        view_->ShowTelemetry(&data_);
        QSignalSpy loaded(view_.get(), &CIExplorerCtrl::pageLoaded);
        ASSERT_TRUE(view_->LoadMap());
        Web()->page()->profile()->setUrlRequestInterceptor(&blocker_);
        ASSERT_TRUE(WaitFor([&] { return !loaded.isEmpty(); }));
        ASSERT_TRUE(loaded.first().first().toBool()) << "the page did not load";
    }

    // The page's own account of what it drew.
    QJsonObject PageState() {
        QString text;
        bool done = false;
        view_->RunScript(QStringLiteral("javascript:DashviewState()"), [&](const QString &r) {
            text = r;
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }));
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }

    QVariant Evaluate(const QString &script) {
        QVariant value;
        bool done = false;
        Web()->page()->runJavaScript(script, [&](const QVariant &v) {
            value = v;
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }));
        return value;
    }

    QWebEngineView *Web() const { return qobject_cast<QWebEngineView *>(view_->View()); }

    void TearDown() override {
        if (view_ && view_->View())
            Web()->page()->profile()->setUrlRequestInterceptor(nullptr);
        view_.reset();
    }

    CTextData data_;
    Blocker blocker_;
    std::unique_ptr<CWndGPSData> view_;
};

TEST_F(MapViewTest, MarkerFollowsValidFixesOncePerSecond) {
    Load(false);
    for (int64_t p : {0, 500, 1000, 1500, 2000, 3000, 3900, 4000, 5000})
        view_->UpdateMap(p);
    // The calls are queued behind each other; the state query runs last.
    const QJsonObject state = PageState();
    const QJsonArray calls = state.value(QLatin1String("calls")).toArray();
    const QJsonArray expected{QJsonArray{"127.250000", "37.500000"}, QJsonArray{"127.250000", "37.500000"},
                              QJsonArray{"127.250800", "37.500600"}, QJsonArray{"127.251500", "37.501200"}};
    EXPECT_EQ(calls, expected);
    const QJsonArray marker = state.value(QLatin1String("marker")).toArray();
    ASSERT_EQ(marker.size(), 2);
    EXPECT_DOUBLE_EQ(marker.at(0).toDouble(), 37.5012);
    EXPECT_DOUBLE_EQ(marker.at(1).toDouble(), 127.2515);
    EXPECT_EQ(state.value(QLatin1String("trackPoints")).toInt(), 3);
}

TEST_F(MapViewTest, NoMarkerBeforeTheFirstValidFix) {
    Load(false);
    view_->UpdateMap(0); // fix 0 is 'V'
    const QJsonObject state = PageState();
    EXPECT_TRUE(state.value(QLatin1String("calls")).toArray().isEmpty());
    EXPECT_TRUE(state.value(QLatin1String("marker")).isNull());
}

// Stopped, declined or another source opened: the hidden page must not hold
// the last track and marker either, and the next recording loads its own.
TEST_F(MapViewTest, NothingPlayingClearsTrackAndMarker) {
    Load(false);
    view_->UpdateMap(1000);
    view_->ShowTelemetry(nullptr);
    EXPECT_FALSE(view_->MapLoaded());
    EXPECT_FALSE(view_->LoadMap());
    const QJsonObject state = PageState();
    EXPECT_EQ(state.value(QLatin1String("trackPoints")).toInt(), 0);
    EXPECT_TRUE(state.value(QLatin1String("marker")).isNull());
    EXPECT_EQ(Evaluate(QStringLiteral("document.querySelectorAll('path.leaflet-interactive').length")).toInt(), 0);
    view_->ShowTelemetry(&data_);
    EXPECT_TRUE(view_->LoadMap());
}

TEST_F(MapViewTest, OfflineShowsTheTrackOnAPlainGround) {
    Load(false);
    const QJsonObject state = PageState();
    EXPECT_FALSE(state.value(QLatin1String("online")).toBool());
    EXPECT_EQ(state.value(QLatin1String("trackPoints")).toInt(), 3);
    EXPECT_EQ(Evaluate(QStringLiteral("document.querySelectorAll('.leaflet-tile').length")).toInt(), 0);
    EXPECT_EQ(Evaluate(QStringLiteral("document.querySelectorAll('path.leaflet-interactive').length")).toInt(), 1)
        << "the track line is drawn";
    EXPECT_TRUE(blocker_.remoteHosts.isEmpty()) << blocker_.remoteHosts.join(u' ').toStdString();
}

TEST_F(MapViewTest, TheOfflineNoteSpeaksTheWindowsLanguage) {
    const QString offline = QStringLiteral("offline: track only");
    Load(false);
    EXPECT_EQ(Evaluate(QStringLiteral("document.getElementById('offline').textContent")).toString(), offline)
        << "without a text of the program the page keeps its own";

    // Characters of a query and of markup arrive as plain text.
    const QString korean = QString::fromUtf8("오프라인: 경로만 표시 & <b>+%20</b>");
    view_->SetOfflineText(korean);
    Load(false);
    EXPECT_EQ(Evaluate(QStringLiteral("document.getElementById('offline').textContent")).toString(), korean);
    EXPECT_EQ(Evaluate(QStringLiteral("document.querySelectorAll('#offline b').length")).toInt(), 0);
}

TEST_F(MapViewTest, OnlineAsksTheTileServerAndCreditsIt) {
    Load(true);
    ASSERT_TRUE(WaitFor([&] { return !blocker_.remoteHosts.isEmpty(); }));
    EXPECT_EQ(blocker_.remoteHosts.first(), QStringLiteral("tile.openstreetmap.org"));
    EXPECT_TRUE(Evaluate(QStringLiteral("document.querySelector('.leaflet-control-attribution').textContent"))
                    .toString()
                    .contains(QStringLiteral("OpenStreetMap")));
    // Every tile is refused here: the page says it shows the track alone.
    EXPECT_TRUE(WaitFor([&] {
        return Evaluate(QStringLiteral("getComputedStyle(document.getElementById('offline')).display")).toString() ==
               QStringLiteral("block");
    })) << "a route without tiles still looks online";
    EXPECT_FALSE(PageState().value(QLatin1String("tiles")).toBool());
}

TEST_F(MapViewTest, ArgumentsArriveUnchanged) {
    Load(false);
    const QString hostile = QStringLiteral("a\"b'c\\\\d</script>\n");
    view_->RunFunction({QStringLiteral("DrawCurrent"), {hostile, QStringLiteral("\\")}});
    // Through the call string too: backslashes are no separators there.
    view_->RunScript(QStringLiteral("javascript:DrawCurrent('12\\\\3', 'x\\y')"));
    const QJsonArray calls = PageState().value(QLatin1String("calls")).toArray();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(0).toArray(), (QJsonArray{hostile, QStringLiteral("\\")}));
    EXPECT_EQ(calls.at(1).toArray(), (QJsonArray{QStringLiteral("12\\\\3"), QStringLiteral("x\\y")}));
    EXPECT_TRUE(PageState().value(QLatin1String("marker")).isNull()) << "nothing there is a position";
}

TEST_F(MapViewTest, ClickOnTheTrackAsksForThatSecond) {
    Load(false);
    QSignalSpy seek(view_.get(), &CWndGPSData::seekRequested);
    // Near the point of second 3.
    Evaluate(QStringLiteral("seekNear(L.latLng(37.50061, 127.25081))"));
    ASSERT_TRUE(WaitFor([&] { return !seek.isEmpty(); }));
    EXPECT_EQ(seek.first().first().toLongLong(), 3000);
}

// A trip's route: runs of one speed band in their colours, the legend in the
// user's unit, the event marks where they happened; a click on a mark or on
// the route asks for that moment of the trip, to the millisecond.
TEST_F(MapViewTest, RouteColouredBySpeedWithLegendAndMarks) {
    const float speeds[] = {0, 10, 0, 50, 70};
    for (size_t i = 0; i < data_.gpsFixes.size(); ++i)
        data_.gpsFixes[i].speed = speeds[i];
    data_.gpsFixes[4].timeMs = 4250; // a recording that started mid-second
    view_->SetSpeedUnit(SpeedUnit::Mph);
    Load(false);
    view_->SetEventMarks({{3100, MapMarkKind::Incident}, {900, MapMarkKind::EventRecording}, {99'000, {}}});
    QJsonObject state = PageState();
    // 10 km/h, then 50 (31 mph) and 70 (43 mph): three runs.
    EXPECT_EQ(state.value("runs").toArray(),
              (QJsonArray{ColourName(kSpeedBandColours[0]), ColourName(kSpeedBandColours[1]),
                          ColourName(kSpeedBandColours[2])}));
    EXPECT_EQ(state.value("legend").toObject().value("unit").toString(), QStringLiteral("mph"));
    EXPECT_EQ(state.value("legend").toObject().value("labels").toArray().first().toString(), QStringLiteral("< 20"));
    EXPECT_EQ(state.value("marks").toArray(), (QJsonArray{QJsonArray{"incident", 3100}, QJsonArray{"event", 900}}))
        << "a mark far from every fix has no place";
    EXPECT_EQ(Evaluate(QStringLiteral("getComputedStyle(document.getElementById('legend')).display")).toString(),
              QStringLiteral("block"));

    QSignalSpy seek(view_.get(), &CWndGPSData::seekRequested);
    Evaluate(QStringLiteral("markLayer.getLayers()[0].fire('click')"));
    Evaluate(QStringLiteral("seekNear(L.latLng(37.50119, 127.25149))"));
    ASSERT_TRUE(WaitFor([&] { return seek.size() >= 2; }));
    EXPECT_EQ(seek.at(0).first().toLongLong(), 3100);
    EXPECT_EQ(seek.at(1).first().toLongLong(), 4250);

    // The next trip starts without this one's marks and legend.
    view_->ShowTelemetry(nullptr);
    state = PageState();
    EXPECT_TRUE(state.value("marks").toArray().isEmpty());
    EXPECT_TRUE(state.value("legend").toObject().value("labels").toArray().isEmpty());
    EXPECT_EQ(Evaluate(QStringLiteral("document.querySelectorAll('path.leaflet-interactive').length")).toInt(), 0);
}

TEST_F(MapViewTest, NoFixesNoPageAndTheWebEngineStaysUnstarted) {
    CTextData empty;
    view_->ShowTelemetry(&empty);
    EXPECT_FALSE(view_->LoadMap());
    EXPECT_FALSE(view_->MapLoaded());
    EXPECT_EQ(view_->View(), nullptr);
    view_->ShowTelemetry(&data_);
    view_->SetPagePath(QStringLiteral("/nonexistent/GPSMap.htm"));
    EXPECT_FALSE(view_->LoadMap()) << "a missing page shows no error page";
}

} // namespace
