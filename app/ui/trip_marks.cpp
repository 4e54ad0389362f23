// A trip's telemetry and its marks in the window: the recordings' telemetry
// joined on the trip's timeline for the graph and the map, the marks of its
// event recordings and incidents under the position slider and on the map,
// and the card's incident list, each of which plays from just before its
// moment.
#include "dashview_dlg.h"

#include "bitmap_slider.h"
#include "incident_list.h"
#include "incident_ranking.h"
#include "language_choice.h"
#include "map_script.h"
#include "playback_note.h"
#include "slider_marks.h"
#include "string_table.h"
#include "telemetry_presenter.h"
#include "wnd_car_data.h"
#include "wnd_gps_data.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMenu>
#include <QTimeZone>
#include <QTreeWidget>

#include <algorithm>

namespace dashview {

QString CDashviewDlg::PlayerIniPath() const {
    return options_.playerIni.isEmpty() ? DefaultPlayerIniPath() : options_.playerIni;
}

void CDashviewDlg::LoadTripTelemetry() {
    std::vector<TelemetryPresenter::SlotRecording> parts;
    for (size_t s = 0; s < playingRecordings_.size(); ++s)
        parts.push_back({engine_.GetSlotStart(int(s)), playingRecordings_[s].path});
    telemetry_->LoadTrip(*catalog_.Source(), parts);
    carData_->SetDuration(int32_t(std::min<int64_t>(engine_.GetDuration(), INT32_MAX)));
    ShowTripMarks();
}

int64_t CDashviewDlg::TripMsOf(int64_t wallClockMs) const {
    int64_t at = -1;
    for (size_t s = 0; s < playingRecordings_.size(); ++s) {
        const int64_t named = playingRecordings_[s].startMs, start = engine_.GetSlotStart(int(s));
        if (named != 0 && start >= 0 && named <= wallClockMs)
            at = start + (wallClockMs - named);
    }
    return at < 0 ? -1 : std::min<int64_t>(at, engine_.GetDuration());
}

void CDashviewDlg::ShowTripMarks() {
    std::vector<SliderMark> onSlider;
    std::vector<MapMark> onMap;
    auto add = [&](int64_t ms, bool event) {
        if (ms < 0)
            return;
        onSlider.push_back(
            {int(std::min<int64_t>(ms, INT32_MAX)), event ? SliderMarkKind::EventRecording : SliderMarkKind::Incident});
        onMap.push_back({ms, event ? MapMarkKind::EventRecording : MapMarkKind::Incident});
    };
    if (playingTripIndex_ < trips_.size()) {
        // Every event recording of the trip, those played and those whose
        // moment plays in the recording they were copied from.
        for (const TripRecording &r : TripRecordings(catalog_.Entries(), trips_[playingTripIndex_]))
            if (r.event)
                add(TripMsOf(r.startMs), true);
        const double threshold = ReadIncidentThreshold(PlayerIniPath());
        if (const auto &figures = tripFigures_[playingTripIndex_])
            for (const Incident &incident : figures->incidents)
                if (incident.peakG >= threshold)
                    add(TripMsOf(incident.timeMs), false);
    }
    Slider(IDC_POSITION_SLIDER)->SetMarks(std::move(onSlider));
    mapView_->SetEventMarks(std::move(onMap));
}

void CDashviewDlg::ForgetTripMarks() {
    playingTripIndex_ = SIZE_MAX;
    Slider(IDC_POSITION_SLIDER)->SetMarks({});
}

void CDashviewDlg::OnListMenu(const QPoint &at) {
    QMenu menu(this);
    QAction *incidents = menu.addAction(res::LoadString(res::IDS_INCIDENTS_MENU), this, [this] { OnIncidents(); });
    incidents->setEnabled(!trips_.empty());
    AddViewMenu(menu);
    AddSpeedMenu(menu);
    AddExportActions(menu);
    menu.exec(list_->viewport()->mapToGlobal(at));
}

IncidentSurvey CDashviewDlg::CardIncidents() const {
    IncidentSurvey survey;
    survey.thresholdG = surveyThresholdG_;
    for (size_t t = 0; t < trips_.size(); ++t) {
        TripIncidents trip;
        trip.label = QDateTime::fromMSecsSinceEpoch(trips_[t].startMs, QTimeZone::utc())
                         .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        for (const TripRecording &r : TripRecordings(catalog_.Entries(), trips_[t]))
            trip.recordings.push_back(QFileInfo(QString::fromStdString(r.path)).completeBaseName().toStdString());
        if (tripFigures_[t])
            trip.incidents = tripFigures_[t]->incidents;
        survey.trips.push_back(std::move(trip));
    }
    return survey;
}

void CDashviewDlg::OnIncidents() {
    IncidentListDialog dialog(this, PlayerIniPath());
    dialog.SetSurvey(CardIncidents());
    dialog.SetPlayHandler([this, &dialog](size_t trip, const Incident &incident) {
        dialog.accept();
        PlayIncident(trip, incident);
    });
    // A lower threshold than the survey looked for: the card is surveyed
    // again, and the list shows what it finds as it comes.
    dialog.SetSurveyHandler([this](double thresholdG) {
        surveyThresholdG_ = thresholdG;
        StartTripSurvey();
    });
    const QMetaObject::Connection refill =
        connect(this, &CDashviewDlg::tripSurveyed, &dialog, [this, &dialog] { dialog.SetSurvey(CardIncidents()); });
    dialog.exec();
    disconnect(refill);
    ShowTripMarks();
}

void CDashviewDlg::PlayIncident(size_t trip, const Incident &incident) {
    OnStop();
    note_->Clear();
    for (size_t row = 0; row < tripRows_.size(); ++row)
        if (tripRows_[row].trip == trip) {
            PlayTrip(int(row));
            if (!playingTrip_.empty())
                pendingJumpMs_ = PlayFromMs(std::max<int64_t>(TripMsOf(incident.timeMs), 0));
            return;
        }
    // A trip of one recording is a plain row of the list.
    if (trip >= trips_.size() || trips_[trip].recordings.empty())
        return;
    const CGroupFile &entry = catalog_.Entries()[trips_[trip].recordings.front()];
    for (size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row].entry == entry) {
            list_->setCurrentItem(rowItems_[row]);
            if (PlayRow(int(row), false) == RowPlay::kPlayed)
                pendingJumpMs_ = PlayFromMs(incident.offsetMs);
            return;
        }
}

} // namespace dashview
