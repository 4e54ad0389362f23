// A trip played in the window: its recordings in time order on one
// timeline, their telemetry joined on it (trip_marks.cpp). The list marks the
// recording on screen, a recording the engine passes over is named in the
// note, and the trip stops at its end.
#include "dashview_dlg.h"

#include "cut_slots.h"
#include "playback_note.h"
#include "string_table.h"
#include "wnd_time.h"

#include <QLabel>
#include <QTreeWidget>

namespace dashview {

void CDashviewDlg::PlayTrip(int tripRow) {
    const Trip &trip = trips_[tripRows_[size_t(tripRow)].trip];
    const std::vector<CGroupFile> &entries = catalog_.Entries();
    const std::vector<TripRecording> recordings = TripRecordings(entries, trip);
    std::vector<std::array<std::string, 3>> tripSlots;
    std::vector<size_t> played;
    playingRecordings_.clear();
    for (size_t i = 0; i < trip.recordings.size(); ++i) {
        const size_t e = trip.recordings[i];
        if (recordings[i].inside)
            continue; // its moment plays in the recording it was copied from
        // Opening a recording a power loss cut would only fail; recovering
        // it is offered when it is played alone.
        if (!CutChannels(entries[e], cutFiles_).isEmpty()) {
            note_->Add(res::LoadString(res::IDS_SKIPPED_CUT).arg(QString::fromStdString(entries[e].strKey)));
            continue;
        }
        tripSlots.push_back(entries[e].strPath);
        played.push_back(e);
        playingRecordings_.push_back(recordings[i]);
    }
    engine_.SetSource(catalog_.Source());
    if (tripSlots.empty() || !engine_.OpenTrip(tripSlots)) {
        if (engine_.GetState() == STATE_PLAYING)
            return;
        const bool readFailed = !tripSlots.empty() && engine_.GetOpenFailure() == CFFMpeg::OPEN_READ_FAILED;
        if (const int gone = readFailed ? engine_.GetReadError() : CardGoneError()) {
            OnReadFailed(gone);
            return;
        }
        Ask(res::LoadString(res::IDS_TRIP_NOT_PLAYED), QMessageBox::Ok);
        return;
    }
    playingTrip_ = std::move(played);
    playingTripIndex_ = tripRows_[size_t(tripRow)].trip;
    if (QTreeWidgetItem *item = tripItems_[size_t(tripRow)])
        item->setExpanded(true);
    UpdatePosition(0);
    LoadTripTelemetry();
    OnTripSlot(0);
    engine_.Play();
    PlayStateUi();
}

void CDashviewDlg::OnTripSlot(int slot) {
    if (playingTrip_.empty() || slot < 0 || size_t(slot) >= playingTrip_.size())
        return;
    playingSlot_ = slot;
    const CGroupFile &entry = catalog_.Entries()[playingTrip_[size_t(slot)]];
    for (size_t row = 0; row < rows_.size(); ++row) {
        QTreeWidgetItem *item = rowItems_[row];
        QFont font = item->font(0);
        font.setBold(rows_[row].entry == entry);
        item->setFont(0, font);
        if (font.bold())
            list_->scrollToItem(item);
    }
    ShowTrueTime(engine_.GetPosition());
}

void CDashviewDlg::OnTripSlotSkipped(int slot) {
    if (playingTrip_.empty() || slot < 0 || size_t(slot) >= playingTrip_.size())
        return;
    const CGroupFile &entry = catalog_.Entries()[playingTrip_[size_t(slot)]];
    note_->Add(res::LoadString(res::IDS_TRIP_SLOT_SKIPPED).arg(QString::fromStdString(entry.strKey)));
}

void CDashviewDlg::ForgetTrip() {
    for (QTreeWidgetItem *item : rowItems_) {
        QFont font = item->font(0);
        if (font.bold()) {
            font.setBold(false);
            item->setFont(0, font);
        }
    }
    playingTrip_.clear();
    playingRecordings_.clear();
    playingSlot_ = -1;
    tripClock_->hide();
    ForgetTripMarks();
}

void CDashviewDlg::PlaceTripClock() {
    if (!tripClock_)
        return;
    // From the position clock to the duration clock: room for the camera's
    // time, the GPS time and the offset between them.
    const QRect clock = timePos_->geometry();
    const int right = timeDur_ ? timeDur_->geometry().left() - 10 : clock.right() + 400;
    tripClock_->setGeometry(clock.right() + 10, clock.top() - 2, std::max(70, right - clock.right() - 10),
                            clock.height() + 4);
}

} // namespace dashview
