// A range of what plays marked for export: I and O set its in and out
// points on the timeline (a recording's, or a trip's), the slider shows it,
// and the list's menu opens the export dialog for it or for 20 s around the
// moment shown. The dialog is not modal: the window plays on while it works.
#include "dashview_dlg.h"

#include "bitmap_slider.h"
#include "string_table.h"
#include "telemetry_presenter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QShortcut>
#include <QTimeZone>

#include <algorithm>

namespace dashview {
namespace {

// Names count the camera's own clock, kept here as if UTC.
QString CameraClock(const std::string &key, int64_t offsetMs) {
    // The first 15 characters of a key are its date and time: "20240517_083016" of
    // "20240517_083016_NF".
    QDateTime start =
        QDateTime::fromString(QString::fromStdString(key.substr(0, 15)), QStringLiteral("yyyyMMdd_HHmmss"));
    // A key without a readable time falls back to the plain offset: 1500 ms gives "1.5 s".
    if (!start.isValid())
        return QString::number(double(offsetMs) / 1000, 'f', 1) + QStringLiteral(" s");
    // UTC has no daylight saving change, so adding the offset moves the clock by just that much:
    // 08:30:16 and 90000 ms give 08:31:46.
    start.setTimeZone(QTimeZone::utc());
    return start.addMSecs(offsetMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The keys in order tell which timeline a mark belongs to. The starts are left out, because a
// slot's start may become known only later and would make the same timeline look like another.
std::vector<std::string> KeysOf(const std::vector<TimelineSlot> &timeline) {
    std::vector<std::string> keys;
    for (const TimelineSlot &s : timeline)
        keys.push_back(s.key);
    return keys;
}

} // namespace

void CDashviewDlg::CreateExportKeys() {
    for (const auto &[key, in] : {std::pair{Qt::Key_I, true}, std::pair{Qt::Key_O, false}}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        // A held key marks once, instead of dragging the point along as playback moves on.
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this, [this, in] { MarkExportPoint(in); });
    }
}

// Gives one slot per recording for a trip, one slot at 0 for a single recording that plays or is
// paused, and an empty list when there is nothing to mark.
std::vector<TimelineSlot> CDashviewDlg::PlayingTimeline() const {
    std::vector<TimelineSlot> timeline;
    const std::vector<CGroupFile> &entries = catalog_.Entries();
    if (!playingTrip_.empty()) {
        for (size_t s = 0; s < playingTrip_.size(); ++s)
            timeline.push_back({entries[playingTrip_[s]].strKey, engine_.GetSlotStart(int(s))});
        return timeline;
    }
    const int state = engine_.GetState();
    if ((state != STATE_PLAYING && state != STATE_PAUSED) || !telemetry_ || telemetry_->RecordingPath().empty())
        return timeline;
    // A recovered copy plays from outside the source: it has no key here.
    const std::string &path = telemetry_->RecordingPath();
    // Any channel's file may be the one that telemetry was read from, so each path of an entry is
    // compared.
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const CGroupFile &e) {
        return std::find(e.strPath.begin(), e.strPath.end(), path) != e.strPath.end();
    });
    // The slot is kept even with an empty key: OpenExport tells by it that something plays which
    // the list does not hold.
    timeline.push_back({entry == entries.end() ? std::string() : entry->strKey, 0});
    return timeline;
}

void CDashviewDlg::MarkExportPoint(bool in) {
    const std::vector<TimelineSlot> timeline = PlayingTimeline();
    if (timeline.empty())
        return;
    if (KeysOf(timeline) != exportKeys_) {
        exportKeys_ = KeysOf(timeline);
        exportInMs_ = exportOutMs_ = -1;
    }
    (in ? exportInMs_ : exportOutMs_) = std::max<int64_t>(0, engine_.GetPosition());
    ShowExportRange();
}

void CDashviewDlg::ClearExportRange() {
    exportInMs_ = exportOutMs_ = -1;
    exportKeys_.clear();
    ShowExportRange();
}

void CDashviewDlg::ShowExportRange() {
    CBitmapSlider *slider = Slider(IDC_POSITION_SLIDER);
    if (!slider)
        return;
    // A missing point takes the other's value, so a is negative only when neither is set.
    const int64_t a = exportInMs_ >= 0 ? exportInMs_ : exportOutMs_;
    const int64_t b = exportOutMs_ >= 0 ? exportOutMs_ : exportInMs_;
    if (a < 0) {
        slider->SetSpan(0, 0);
        return;
    }
    // One point alone shows as a tick until the other is set.
    const int from = int(std::min<int64_t>(std::min(a, b), INT32_MAX));
    // The end lies at least 1 ms past a, so an in point alone at 5000 gives the span 5000 to 5001.
    // Both ends are capped to what an int holds.
    const int to = int(std::min<int64_t>(std::max({a, b, a + 1}), INT32_MAX));
    slider->SetSpan(from, to);
}

void CDashviewDlg::AddExportActions(QMenu &menu) {
    const bool playing = !PlayingTimeline().empty();
    menu.addSeparator();
    // This action stays enabled without a range; OpenExport then says why it cannot export.
    menu.addAction(res::LoadString(res::IDS_EXPORT_MENU), this, [this] { OpenExport(false); });
    menu.addAction(res::LoadString(res::IDS_EXPORT_AROUND_MENU), this, [this] { OpenExport(true); })
        ->setEnabled(playing);
    menu.addAction(res::LoadString(res::IDS_EXPORT_CLEAR_MENU), this, [this] { ClearExportRange(); })
        ->setEnabled(exportInMs_ >= 0 || exportOutMs_ >= 0);
}

void CDashviewDlg::OpenExport(bool aroundMoment) {
    // A running export keeps its dialog: replacing exportDialog_ further down would destroy the
    // one at work.
    if (exportDialog_ && exportDialog_->Running()) {
        exportDialog_->show();
        exportDialog_->raise();
        Ask(res::LoadString(res::IDS_EXPORT_BUSY), QMessageBox::Ok);
        return;
    }
    const std::vector<TimelineSlot> timeline = PlayingTimeline();
    if (timeline.size() == 1 && timeline[0].key.empty()) {
        Ask(res::LoadString(res::IDS_EXPORT_NOT_LISTED), QMessageBox::Ok);
        return;
    }
    TimelineSpan span{exportInMs_, exportOutMs_};
    // The span around the moment ignores the marks: at 5 s of a 60 s recording it is 0 to 20 s,
    // moved rather than cut. Marks made on another timeline count as unset.
    if (aroundMoment && !timeline.empty())
        span = AroundMoment(engine_.GetPosition(), engine_.GetDuration());
    else if (KeysOf(timeline) != exportKeys_)
        span = {-1, -1};
    // Both points are needed, in either order. With slots starting at 0 and 60 s, marks at 70 and
    // 95 s give the second key, from 10 to 35 s.
    const std::optional<ExportMoment> moment = timeline.empty() || span.inMs < 0 || span.outMs < 0
                                                   ? std::nullopt
                                                   : RangeOnTimeline(timeline, span.inMs, span.outMs);
    if (!moment) {
        Ask(res::LoadString(res::IDS_EXPORT_NOTHING), QMessageBox::Ok);
        return;
    }
    ExportOrder order;
    order.source = catalog_.Source();
    // Every listed file goes along, not just those playing: the job finds the trip among them, and
    // the range may run on into a later recording.
    for (const CGroupFile &e : catalog_.Entries())
        for (const std::string &path : e.strPath)
            if (!path.empty())
                order.paths.push_back(path);
    order.sourceName = sourcePath_.toStdString();
    order.key = moment->key;
    order.fromMs = moment->fromMs;
    order.toMs = moment->toMs;
    order.unit = speedUnit_; // the mosaic burns in speeds as the window shows them
    const QString rangeText = res::LoadString(res::IDS_EXPORT_RANGE)
                                  .arg(QString::fromStdString(moment->key), CameraClock(moment->key, moment->fromMs),
                                       CameraClock(moment->key, moment->toMs).mid(11),
                                       QString::number(double(moment->toMs - moment->fromMs) / 1000, 'f', 1));
    // The home folder serves until an export succeeds; from then on the folder that took the last
    // package is proposed.
    if (exportFolder_.isEmpty())
        exportFolder_ = QDir::homePath();
    // This also destroys the dialog of an earlier, ended export.
    exportDialog_ =
        std::make_unique<ExportDialog>(this, std::move(order), rangeText, exportFolder_,
                                       QString::fromStdString(PackageName(*moment)), options_.hooks.exportHooks);
    // The path is read when the export ends, as the user may have changed the fields. Only its
    // parent is kept, since the last part is the package itself.
    connect(exportDialog_.get(), &ExportDialog::exportEnded, this, [this](bool made) {
        if (made)
            exportFolder_ = QFileInfo(exportDialog_->PackagePath()).path();
    });
    exportDialog_->show();
}

} // namespace dashview
