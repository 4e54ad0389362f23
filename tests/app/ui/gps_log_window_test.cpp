// A recording whose camera has no GPS, with a GPS log beside it: the window
// lays the log on it by time and shows its speed, in km/h or mph as the user
// chose, with the GPS time beside the camera's.
#include "window_fixture.h"

#include "playback_note.h"
#include "view_settings.h"
#include "wnd_car_data.h"
#include "xvfb_server.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>

namespace dashview::uitest {
namespace {

// 20 m/s, 72 km/h, 44.7 mph: northward 20 m a second.
constexpr double kMetresPerSecond = 20;
constexpr double kDegreesPerMetre = 1.0 / 111195.0;

class GpsLogWindowTest : public WindowTest {
protected:
    // A folder with one 10 s recording of 08:30:00 without telemetry.
    QString MakeFolder() {
        const QString folder = dir_.filePath(QStringLiteral("copied"));
        EXPECT_TRUE(QDir().mkpath(folder));
        const int code = QProcess::execute(
            QStringLiteral(DASHVIEW_RECGEN_PATH),
            {QStringLiteral("file"), folder + QStringLiteral("/20240517_083000_NF_C1.mp4"), QStringLiteral("--channel"),
             QStringLiteral("1"), QStringLiteral("--seconds"), QStringLiteral("10"), QStringLiteral("--fps"),
             QStringLiteral("2"), QStringLiteral("--size"), QStringLiteral("64x48"), QStringLiteral("--start"),
             QStringLiteral("2024-05-17 08:30:00"), QStringLiteral("--telemetry"), QStringLiteral("none")});
        EXPECT_EQ(code, 0) << "dashview-recgen failed";
        return folder;
    }

    // A GPX 1.0 track of `seconds` points a second apart from `startUtc`.
    static void WriteGpx(const QString &file, const QString &startUtc, int seconds) {
        QString points;
        const QDateTime start = QDateTime::fromString(startUtc, Qt::ISODate);
        for (int i = 0; i < seconds; ++i)
            points += QStringLiteral("<trkpt lat=\"%1\" lon=\"127.0\"><time>%2</time><speed>%3</speed></trkpt>\n")
                          .arg(37.5 + i * kMetresPerSecond * kDegreesPerMetre, 0, 'f', 8)
                          .arg(start.addSecs(i).toString(Qt::ISODate))
                          .arg(kMetresPerSecond);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(("<?xml version=\"1.0\"?>\n<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\">"
                   "<trk><trkseg>\n" +
                   points + "</trkseg></trk></gpx>\n")
                      .toUtf8());
    }

    // Plays the folder's recording and pauses 3 s into it.
    CDashviewDlg &PlayAt3s(const QString &folder) {
        CDashviewDlg &w = MakeWindow();
        OpenFolder(folder.toStdString());
        EXPECT_EQ(RowCount(), 1);
        DoubleClickRow(0);
        EXPECT_TRUE(WaitFor([this] { return State() == STATE_PLAYING; }));
        Click(IDC_PAUSE);
        w.OnSliderTrack(IDC_POSITION_SLIDER, 3000);
        EXPECT_TRUE(WaitForPosition(3000));
        return w;
    }
};

TEST_F(GpsLogWindowTest, ALogBesideTheRecordingShowsItsSpeedInTheChosenUnit) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    const QString folder = MakeFolder();
    WriteGpx(folder + QStringLiteral("/20240517_083000_NF_C1.gpx"), QStringLiteral("2024-05-17T08:29:50Z"), 40);
    CDashviewDlg &w = PlayAt3s(folder);
    EXPECT_TRUE(w.GpsLogInUse().endsWith(QStringLiteral(".gpx")));
    ASSERT_TRUE(WaitFor([&] { return w.CarData()->ShownDigitsValue() == 72; }))
        << "digits: " << w.CarData()->ShownDigitsValue().value_or(-1);
    // The camera's clock kept as UTC, as the log says it is.
    EXPECT_TRUE(w.TripClock()->isVisible());
    EXPECT_TRUE(w.TripClock()->text().contains(QStringLiteral("UTC (camera +0:00:00)")))
        << w.TripClock()->text().toStdString();
    SaveScreenshot(QStringLiteral("gps-log-kmh.png"));

    ASSERT_TRUE(w.SetSpeedUnit(SpeedUnit::Mph));
    w.OnSliderTrack(IDC_POSITION_SLIDER, 5000);
    ASSERT_TRUE(WaitFor([&] { return w.CarData()->ShownDigitsValue() == 44; }))
        << "digits: " << w.CarData()->ShownDigitsValue().value_or(-1);
    EXPECT_EQ(w.CarData()->Unit(), SpeedUnit::Mph);
    EXPECT_EQ(ReadSpeedUnit(dir_.filePath(QStringLiteral("Player.ini"))), SpeedUnit::Mph) << "kept for next time";
    SaveScreenshot(QStringLiteral("gps-log-mph.png"));
}

TEST_F(GpsLogWindowTest, ALogOfTheCamerasZoneIsLaidByTheZoneChosen) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    const QString folder = MakeFolder();
    // A phone's log in UTC; the camera keeps Korean time (UTC+9).
    const QString log = dir_.filePath(QStringLiteral("phone.gpx"));
    WriteGpx(log, QStringLiteral("2024-05-16T23:29:55Z"), 30);
    CDashviewDlg &w = PlayAt3s(folder);
    EXPECT_TRUE(w.GpsLogInUse().isEmpty()) << "nothing beside it";
    EXPECT_FALSE(w.CarData()->ShownDigitsValue());

    // Taken as UTC, the camera's clock is nine hours off the log: the user is
    // told, and nothing is shown from it.
    EXPECT_FALSE(w.UseGpsLog(log));
    ASSERT_FALSE(w.Note()->Lines().empty());
    EXPECT_TRUE(w.Note()->Lines().back().contains(QStringLiteral("does not cover this recording")))
        << w.Note()->Lines().back().toStdString();

    ASSERT_TRUE(w.SetGpsZone({GpsZone::Kind::Fixed, 9 * 60}));
    EXPECT_TRUE(w.UseGpsLog(log));
    w.OnSliderTrack(IDC_POSITION_SLIDER, 4000);
    ASSERT_TRUE(WaitFor([&] { return w.CarData()->ShownDigitsValue() == 72; }));
    EXPECT_TRUE(w.TripClock()->text().contains(QStringLiteral("UTC+9 (camera +0:00:00)")))
        << w.TripClock()->text().toStdString();
}

} // namespace
} // namespace dashview::uitest
