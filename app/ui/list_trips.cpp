// The recordings list by trips: a trip of several recordings is a row that
// opens to its recordings; a recording alone stays a row of its own, as
// before. The list is made from the names at once; each trip's real length,
// distance and top speed follow from a survey of its recordings' telemetry
// on a thread of its own, and show "…" until then.
#include "dashview_dlg.h"

#include "string_table.h"

#include <QPointer>
#include <QTreeWidget>

#include <algorithm>

namespace dashview {

namespace {

const QString kUnknown = QStringLiteral("…");

QString Length(int64_t ms) {
    const int64_t s = ms / 1000;
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString Distance(double metres) {
    return QStringLiteral("%1 km").arg(metres / 1000, 0, 'f', 1);
}

} // namespace

void CDashviewDlg::FillList(const std::string &filter) {
    list_->clear();
    rowItems_.clear();
    tripItems_.clear();
    tripRows_.clear();
    rows_ = BuildListRows(catalog_.Entries(), filter);
    // A trip is a row when the whole trip, not only what the filter keeps of
    // it, has more than one recording.
    std::vector<int> tripOfRow(rows_.size(), -1);
    for (TripRow &trip : BuildTripRows(catalog_.Entries(), rows_)) {
        if (trip.trip >= trips_.size() || trips_[trip.trip].recordings.size() < 2)
            continue;
        for (size_t r : trip.rows)
            tripOfRow[r] = int(tripRows_.size());
        tripRows_.push_back(std::move(trip));
    }
    tripItems_.assign(tripRows_.size(), nullptr);
    rowItems_.resize(rows_.size());
    QList<QTreeWidgetItem *> items;
    items.reserve(qsizetype(rows_.size()));
    // In the rows' order: a trip stands where its newest shown recording would.
    for (size_t i = 0; i < rows_.size(); ++i) {
        auto *item = new QTreeWidgetItem({RowText(rows_[i]), QString::fromStdString(rows_[i].channels)});
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setData(0, Qt::UserRole, int(i));
        rowItems_[i] = item;
        const int t = tripOfRow[i];
        if (t < 0) {
            items.append(item);
            continue;
        }
        if (!tripItems_[size_t(t)]) {
            auto *tripItem = new QTreeWidgetItem();
            tripItem->setData(0, Qt::UserRole, -1);
            tripItem->setData(0, kTripRole, t);
            tripItems_[size_t(t)] = tripItem;
            items.append(tripItem);
        }
        tripItems_[size_t(t)]->addChild(item);
    }
    list_->addTopLevelItems(items);
    for (size_t t = 0; t < tripItems_.size(); ++t) {
        tripItems_[t]->setFirstColumnSpanned(true);
        SetTripText(int(t));
    }
    if (!rows_.empty())
        SelectListRow(0);
}

void CDashviewDlg::SetTripText(int tripRow) {
    const TripRow &trip = tripRows_[size_t(tripRow)];
    const std::optional<TripFigures> &figures = tripFigures_[trip.trip];
    const QString length = figures ? Length(figures->durationMs) : kUnknown;
    const QString distance = figures ? Distance(figures->route.metres) : kUnknown;
    const QString speed = figures ? SpeedText(figures->route.topKmh, speedUnit_) : kUnknown;
    QTreeWidgetItem *item = tripItems_[size_t(tripRow)];
    item->setText(0,
                  QStringLiteral("%1   %2   %3   %4").arg(QString::fromStdString(trip.text), length, distance, speed));
    item->setToolTip(
        0, res::LoadString(res::IDS_TRIP_TIP).arg(trips_[trip.trip].recordings.size()).arg(length, distance, speed));
}

QTreeWidgetItem *CDashviewDlg::RowItem(int row) const {
    return row >= 0 && size_t(row) < rowItems_.size() ? rowItems_[size_t(row)] : nullptr;
}

int CDashviewDlg::SelectedRow() const {
    const auto selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : selected.first()->data(0, Qt::UserRole).toInt();
}

int CDashviewDlg::SelectedTrip() const {
    const auto selected = list_->selectedItems();
    if (selected.isEmpty() || selected.first()->data(0, Qt::UserRole).toInt() >= 0)
        return -1;
    return selected.first()->data(0, kTripRole).toInt();
}

void CDashviewDlg::SelectListRow(int row) {
    QTreeWidgetItem *item = RowItem(row);
    if (!item)
        return;
    if (item->parent())
        item->parent()->setExpanded(true);
    list_->setCurrentItem(item);
    item->setSelected(true);
    list_->scrollToItem(item);
}

void CDashviewDlg::StartTripSurvey() {
    StopTripSurvey();
    trips_ = GroupEntryTrips(catalog_.Entries());
    tripFigures_.assign(trips_.size(), std::nullopt);
    // The trips the list shows first, newest first; then the recordings alone.
    std::vector<size_t> order;
    for (size_t pass = 0; pass < 2; ++pass)
        for (size_t t = trips_.size(); t-- > 0;)
            if ((trips_[t].recordings.size() > 1) == (pass == 0))
                order.push_back(t);
    std::vector<std::vector<SurveyPart>> parts;
    parts.reserve(order.size());
    for (size_t t : order) {
        parts.emplace_back();
        for (TripRecording &r : TripRecordings(catalog_.Entries(), trips_[t]))
            parts.back().push_back({std::move(r.path), r.startMs});
    }
    if (parts.empty())
        return;
    const unsigned run = ++surveyRun_;
    // Incidents as light as the user asks to see, never fewer than by default.
    surveyThresholdG_ = std::min(surveyThresholdG_, ReadIncidentThreshold(PlayerIniPath()));
    QPointer<CDashviewDlg> window(this);
    survey_ = std::make_unique<TripSurvey>(
        catalog_.Source(), std::move(parts),
        [window, run, order](size_t i, const TripFigures &figures) {
            // On the survey's thread: the window waits for it before it goes.
            QMetaObject::invokeMethod(
                window.data(),
                [window, run, trip = order[i], figures] {
                    if (window && window->surveyRun_ == run)
                        window->OnTripFigures(trip, figures);
                },
                Qt::QueuedConnection);
        },
        surveyThresholdG_);
}

void CDashviewDlg::StopTripSurvey() {
    survey_.reset();
    ++surveyRun_; // what it posted meanwhile is dropped
}

bool CDashviewDlg::TripSurveyDone() const {
    return !survey_ || std::all_of(tripFigures_.begin(), tripFigures_.end(), [](auto &f) { return f.has_value(); });
}

void CDashviewDlg::OnTripFigures(size_t trip, const TripFigures &figures) {
    if (trip >= tripFigures_.size())
        return;
    tripFigures_[trip] = figures;
    if (trip == playingTripIndex_ && !playingTrip_.empty())
        ShowTripMarks(); // its incidents came after it began to play
    for (size_t t = 0; t < tripRows_.size(); ++t)
        if (tripRows_[t].trip == trip)
            SetTripText(int(t));
    emit tripSurveyed(int(trip));
}

} // namespace dashview
