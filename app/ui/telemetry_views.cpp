// The main window's side of the car-data and map views: the hand-over of
// each recording's telemetry, their updates on position reports, where the
// map goes, and saving the telemetry of the playing recording.
#include "dashview_dlg.h"

#include "main_layout.h"
#include "skin.h"
#include "string_table.h"
#include "telemetry_export.h"
#include "telemetry_presenter.h"
#include "wnd_car_data.h"
#include "wnd_gps_data.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include <fstream>

namespace dashview {

// Both views must exist before the presenter is built, since it takes their pointers here. Each is
// also entered in controls_ under its id, which is how PlaceMap's layout entry for IDC_MAP matches
// the map.
void CDashviewDlg::CreateTelemetryViews() {
    carData_ = new CWndCarData(this);
    carData_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(carData_, &QWidget::customContextMenuRequested, this, &CDashviewDlg::OnTelemetryMenu);
    controls_[IDW_CAR_DATA] = carData_;
    mapView_ = new CWndGPSData(this);
    mapView_->SetOfflineText(res::LoadString(res::IDS_MAP_OFFLINE));
    // A seek from the map takes the same path as a drag of the position slider. That handler takes
    // an int, so a longer time is capped at INT32_MAX instead of wrapping to a negative position.
    connect(mapView_, &CWndGPSData::seekRequested, this,
            [this](qint64 ms) { OnSliderTrack(IDC_POSITION_SLIDER, int(std::min<qint64>(ms, INT32_MAX))); });
    controls_[IDC_MAP] = mapView_;
    telemetry_ = std::make_unique<TelemetryPresenter>(std::initializer_list<TelemetryView *>{carData_, mapView_});
}

void CDashviewDlg::LoadTelemetrySkin() {
    std::array<QPixmap, 10> digits;
    // Skin bitmaps 205 to 214 are the digits 0 to 9 in order, so digit 7 is bitmap 212.
    for (int i = 0; i < 10; ++i)
        digits[size_t(i)] = res::SkinBitmap(205 + i);
    carData_->LoadBitmaps(res::SkinBitmap(216), digits);
}

// Clearing gpsLogInUse_ keeps the log used with the recording before from being taken as this
// one's.
void CDashviewDlg::HandOverTelemetry(const std::string &recordingPath) {
    telemetry_->Load(*catalog_.Source(), recordingPath);
    gpsLogInUse_.clear();
}

const CTextData *CDashviewDlg::PlayingTelemetry() const {
    return telemetry_->Telemetry();
}

void CDashviewDlg::ForgetTelemetry() {
    telemetry_->Forget();
    playingNamedMs_ = 0;
    gpsLogInUse_.clear();
    PlaceMap(); // nothing to show: the map goes
}

void CDashviewDlg::UpdateTelemetryViews(qint64 positionMs) {
    telemetry_->Update(positionMs);
}

// LoadMap's result goes into the layout, so this has to run again whenever the telemetry or the
// full-screen state changes.
void CDashviewDlg::PlaceMap() {
    const bool loaded = mapView_->LoadMap();
    const Layout layout = fullScreen_ ? FullScreenLayout(size(), loaded) : NormalLayout(loaded);
    mapView_->setGeometry(layout.at(IDC_MAP).rect);
}

void CDashviewDlg::OnTelemetryMenu(const QPoint &at) {
    if (!telemetry_->Telemetry())
        return; // nothing plays: nothing to save
    QMenu menu(this);
    menu.addAction(res::LoadString(res::IDS_SAVE_TRACK_GPX), this, [this] { SaveTelemetry(true); });
    menu.addAction(res::LoadString(res::IDS_SAVE_SAMPLES_CSV), this, [this] { SaveTelemetry(false); });
    menu.exec(carData_->mapToGlobal(at));
}

// False when there is no telemetry, when the choice is cancelled and when writing fails; only a
// failed write shows a message.
bool CDashviewDlg::SaveTelemetry(bool gpx) {
    const CTextData *telemetry = telemetry_->Telemetry();
    if (!telemetry)
        return false;
    const std::string &playingPath = telemetry_->RecordingPath();
    // Only the last suffix is dropped: "a.b.avi" proposes "a.b.gpx".
    const QString proposed = QFileInfo(QString::fromStdString(playingPath)).completeBaseName() +
                             (gpx ? QStringLiteral(".gpx") : QStringLiteral(".csv"));
    const QString filter = res::LoadString(gpx ? res::IDS_GPX_FILTER : res::IDS_CSV_FILTER);
    QString chosen;
    if (options_.hooks.chooseTelemetryFile)
        chosen = options_.hooks.chooseTelemetryFile(proposed, gpx);
    else
        chosen = QFileDialog::getSaveFileName(
            this, res::LoadString(gpx ? res::IDS_SAVE_TRACK_GPX : res::IDS_SAVE_SAMPLES_CSV), proposed, filter);
    if (chosen.isEmpty())
        return false;
    std::ofstream out(chosen.toStdString(), std::ios::binary | std::ios::trunc);
    if (out) {
        if (gpx)
            telemetry_tool::WriteGpx(out, telemetry_tool::TrackName(playingPath), *telemetry);
        else
            telemetry_tool::WriteCsv(out, *telemetry);
        // Closing flushes the buffer and marks the stream on failure, so the one check below
        // covers opening, writing and flushing.
        out.close();
    }
    if (!out) {
        Ask(res::LoadString(res::IDS_SAVE_TELEMETRY_FAILED).arg(chosen), QMessageBox::Ok);
        return false;
    }
    return true;
}

} // namespace dashview
