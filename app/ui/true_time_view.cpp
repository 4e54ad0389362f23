// The moment's clocks beside the position, one rule for a recording and a
// trip: the camera's clock from the name of the recording on screen plus the
// time into it, and the GPS time when fixes are there. And the choices of
// how speeds and GPS times are shown, from the list's menu.
#include "dashview_dlg.h"

#include "named_moment.h"
#include "string_table.h"
#include "telemetry_presenter.h"
#include "wnd_car_data.h"
#include "wnd_gps_data.h"

#include <QActionGroup>
#include <QDateTime>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>

namespace dashview {

// The zone is only stored here, as ShowTrueTime reads it at each call, while the unit has to be
// handed to both views.
void CDashviewDlg::ReadViewSettings() {
    const QString ini = PlayerIniPath();
    speedUnit_ = ReadSpeedUnit(ini);
    gpsZone_ = ReadGpsZone(ini);
    carData_->SetSpeedUnit(speedUnit_);
    mapView_->SetSpeedUnit(speedUnit_);
}

// In a trip the position counts from the trip's start, so the slot's start is taken off: position
// 65000 in a slot starting at 60000 is 5000 ms into its recording. A position before the slot's
// start gives 0, and a negative slot start leaves the position as it is.
CDashviewDlg::ShownMoment CDashviewDlg::MomentOnScreen(qint64 positionMs) const {
    if (!playingTrip_.empty() && playingSlot_ >= 0) {
        const CGroupFile &entry = catalog_.Entries()[playingTrip_[size_t(playingSlot_)]];
        const int64_t slotStart = engine_.GetSlotStart(playingSlot_);
        return {entry.strKey, slotStart < 0 ? positionMs : std::max<qint64>(0, positionMs - slotStart)};
    }
    const std::array<std::string, 3> &paths = engine_.GetPaths();
    // The first channel that has a path names the recording; with no path at all the key stays
    // empty.
    for (const std::string &path : paths)
        if (!path.empty())
            return {KeyOfPath(path), positionMs};
    return {{}, positionMs};
}

// The camera's clock decides whether anything is shown: without it the label is hidden even if GPS
// time is known. In a trip with no slot on screen yet, camera stays empty and the label is hidden
// too.
void CDashviewDlg::ShowTrueTime(qint64 positionMs) {
    std::optional<int64_t> camera;
    if (!playingTrip_.empty()) {
        if (playingSlot_ >= 0)
            camera = CameraClockAt(playingRecordings_[size_t(playingSlot_)].startMs, engine_.GetSlotStart(playingSlot_),
                                   positionMs);
    } else {
        camera = CameraClockAt(playingNamedMs_, 0, positionMs);
    }
    if (!camera) {
        tripClock_->hide();
        return;
    }
    std::optional<int64_t> gps;
    // The presenter gives the UTC time at position 0, so adding the position gives the time now:
    // 1000000 at zero and position 5000 make 1005000. In a trip the position is the trip's, so the
    // slot's value must refer to the trip's zero.
    if (const auto atZero = telemetry_->GpsUtcAtZero(playingTrip_.empty() ? 0 : playingSlot_))
        gps = *atZero + positionMs;
    tripClock_->setText(TrueTimeText(*camera, gps, gpsZone_));
    tripClock_->show();
}

// The unit takes effect before it is saved. False means only that the ini file could not be
// written; the new unit stays in use.
bool CDashviewDlg::SetSpeedUnit(SpeedUnit unit) {
    speedUnit_ = unit;
    carData_->SetSpeedUnit(unit);
    mapView_->SetSpeedUnit(unit);
    // The digits, the map's legend and the trips' top speeds follow at once.
    if (telemetry_->Telemetry())
        UpdateTelemetryViews(engine_.GetPosition());
    // A trip row may have no list item, hence the check before its text is set again.
    for (size_t t = 0; t < tripRows_.size(); ++t)
        if (tripItems_[t])
            SetTripText(int(t));
    if (WriteSpeedUnit(PlayerIniPath(), unit))
        return true;
    Ask(res::LoadString(res::IDS_VIEW_NOT_SAVED).arg(PlayerIniPath()), QMessageBox::Ok);
    return false;
}

bool CDashviewDlg::SetGpsZone(const GpsZone &zone) {
    gpsZone_ = zone;
    if (telemetry_->Telemetry())
        ShowTrueTime(engine_.GetPosition());
    if (WriteGpsZone(PlayerIniPath(), zone))
        return true;
    Ask(res::LoadString(res::IDS_VIEW_NOT_SAVED).arg(PlayerIniPath()), QMessageBox::Ok);
    return false;
}

// Cancelling changes nothing, text that does not parse brings a message and keeps the old zone,
// and a valid offset is applied and saved by SetGpsZone.
void CDashviewDlg::AskZoneOffset() {
    const QString current = gpsZone_.kind == GpsZone::Kind::Fixed ? GpsZoneSetting(gpsZone_) : QString();
    std::optional<QString> typed;
    if (options_.hooks.askZoneOffset) {
        typed = options_.hooks.askZoneOffset(current);
    } else {
        // The flag tells Cancel from an accepted empty text, which goes on to the parser.
        bool ok = false;
        const QString text = QInputDialog::getText(this, res::LoadString(res::IDS_VIEW_GPS_ZONE),
                                                   res::LoadString(res::IDS_VIEW_ZONE_ASK), QLineEdit::Normal,
                                                   current.isEmpty() ? QStringLiteral("+00:00") : current, &ok);
        if (ok)
            typed = text;
    }
    if (!typed)
        return;
    const std::optional<GpsZone> zone = ParseGpsZone(*typed);
    if (!zone) {
        Ask(res::LoadString(res::IDS_VIEW_ZONE_BAD).arg(*typed), QMessageBox::Ok);
        return;
    }
    SetGpsZone(*zone);
}

// The check marks are set from the current settings as the menu is built. The action groups allow
// one checked action each, and are children of their menus so that they go with them.
void CDashviewDlg::AddViewMenu(QMenu &menu) {
    menu.addSeparator();
    auto *units = new QActionGroup(&menu);
    for (const auto &[unit, text] :
         {std::pair{SpeedUnit::Kmh, res::IDS_VIEW_SPEED_KMH}, std::pair{SpeedUnit::Mph, res::IDS_VIEW_SPEED_MPH}}) {
        QAction *action = menu.addAction(res::LoadString(text), this, [this, unit] { SetSpeedUnit(unit); });
        action->setCheckable(true);
        action->setChecked(speedUnit_ == unit);
        units->addAction(action);
    }
    QMenu *zones = menu.addMenu(res::LoadString(res::IDS_VIEW_GPS_ZONE));
    auto *zoneGroup = new QActionGroup(zones);
    // One moment serves both labels, because a zone's offset can depend on the date.
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    const GpsZone system{GpsZone::Kind::System, 0};
    // Empty unless a fixed zone is in use; the trimming below then removes the space the empty
    // argument leaves at the end of the text.
    const QString fixedNow = gpsZone_.kind == GpsZone::Kind::Fixed ? ZoneLabel(gpsZone_, now) : QString();
    const std::pair<QString, GpsZone::Kind> choices[] = {
        {res::LoadString(res::IDS_VIEW_ZONE_UTC), GpsZone::Kind::Utc},
        {res::LoadString(res::IDS_VIEW_ZONE_SYSTEM).arg(ZoneLabel(system, now)), GpsZone::Kind::System},
        {res::LoadString(res::IDS_VIEW_ZONE_FIXED).arg(fixedNow).trimmed(), GpsZone::Kind::Fixed}};
    for (const auto &[text, kind] : choices) {
        QAction *action = zones->addAction(text, this, [this, kind] {
            // A fixed zone needs an offset from the user, while the other kinds carry 0.
            if (kind == GpsZone::Kind::Fixed)
                AskZoneOffset();
            else
                SetGpsZone({kind, 0});
        });
        action->setCheckable(true);
        action->setChecked(gpsZone_.kind == kind);
        zoneGroup->addAction(action);
    }
    QAction *log = menu.addAction(res::LoadString(res::IDS_GPS_LOG_MENU), this, [this] { OnUseGpsLog(); });
    // A GPS log can be chosen only for a recording played alone with its telemetry loaded, not for
    // a trip.
    log->setEnabled(telemetry_->Telemetry() && playingTrip_.empty());
}

} // namespace dashview
