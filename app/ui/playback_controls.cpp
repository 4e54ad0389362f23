// What the playback controls, the list and the filters do, and the answers
// to the engine's position and end reports.
#include "dashview_dlg.h"

#include "bitmap_slider.h"
#include "cut_check.h"
#include "cut_slots.h"
#include "dlg_drive_sel.h"
#include "playback_note.h"
#include "skin_button_ex.h"
#include "string_table.h"
#include "user_noti.h"
#include "wnd_screen_base.h"
#include "wnd_time.h"
#include "wnd_car_data.h"
#include "wnd_gps_data.h"

#include <QTreeWidget>

#include <algorithm>
#include <utility>

namespace dashview {

namespace {

constexpr int kPlaybackButtons[] = {IDC_PREV,    IDC_PREV_1, IDC_PLAY,  IDC_PAUSE,    IDC_STOP,
                                    IDC_NEXT_1,  IDC_NEXT,   IDC_FRAME, IDC_SPEED05X, IDC_SPEED1X,
                                    IDC_CAPTURE, IDC_DOWN,   IDC_FLIP,  IDC_MIRROR};

struct FilterButton {
    int id;
    int filter;
    const char *folder;
};
constexpr FilterButton kFilters[] = {
    {IDC_ALL, 0, ""}, {IDC_DRIVING, 1, "DRIVING"}, {IDC_EVENT, 2, "EVENT"}, {IDC_PARKED, 3, "PARKED"}};

std::string FirstChannelPath(const CGroupFile &entry) {
    for (const std::string &path : entry.strPath)
        if (!path.empty())
            return path;
    return {};
}

} // namespace

void CDashviewDlg::OnCommand(int id) {
    switch (id) {
    case IDC_HIDE:
        showMinimized();
        break;
    case IDC_SMALL:
        ApplyLayout(0);
        break;
    case IDC_FULL:
        ApplyLayout(1);
        videoArea_->show();
        break;
    case IDC_EXIT:
        OnExit();
        break;
    case IDC_INFO:
        OnInfo();
        break;
    case IDC_OPEN:
        OnOpen();
        break;
    case IDC_PLAY:
        OnPlay();
        break;
    case IDC_PAUSE:
        OnPause();
        break;
    case IDC_STOP:
        OnStop();
        break;
    case IDC_FRAME:
        OnFrame();
        break;
    case IDC_PREV:
        OnStop();
        SelectPrevious();
        OnPlay();
        break;
    case IDC_NEXT:
        OnStop();
        SelectNext();
        OnPlay();
        break;
    case IDC_PREV_1:
        OnSkip(-2);
        break;
    case IDC_NEXT_1:
        OnSkip(2);
        break;
    case IDC_SPEED05X:
    case IDC_SPEED1X:
        OnSpeed(id);
        break;
    case IDC_FLIP:
    case IDC_MIRROR:
        OnFlipMirror(id);
        break;
    case IDC_ALL:
    case IDC_DRIVING:
    case IDC_EVENT:
    case IDC_PARKED:
        OnFilter(id);
        break;
    case IDC_CAPTURE:
        OnCapture();
        break;
    case IDC_DOWN:
        OnDown();
        break;
    case IDC_SETTING:
        OnSetting();
        break;
    case IDC_FORMAT:
        OnStop();
        break;
    default:
        break;
    }
}

void CDashviewDlg::OnOpen() {
    std::optional<SourcePick> pick;
    if (options_.hooks.chooseSource) {
        pick = options_.hooks.chooseSource();
    } else {
        if (!driveSel_)
            driveSel_ = std::make_unique<CDlgDriveSel>(this);
        if (driveSel_->exec() == QDialog::Accepted)
            pick = SourcePick{driveSel_->Result(), driveSel_->IsDrive()};
    }
    if (pick)
        OpenSource(pick->entry, pick->isDrive);
}

// A card file that was closed and still has no index (closed by a repair,
// or by a dashcam's own recovery) is found here; the list then marks it.
void CDashviewDlg::CheckCutWhenPlayed(int row) {
    const CGroupFile &entry = rows_[size_t(row)].entry;
    bool found = false;
    for (const std::string &path : entry.strPath)
        if (!path.empty() && !catalog_.MayBeCut(path) && !cutFiles_.count(path) &&
            recovery::IsCutRecording(*catalog_.Source(), path))
            found = cutFiles_.insert(path).second;
    QTreeWidgetItem *item = RowItem(row);
    if (found && item)
        item->setText(0, RowText(rows_[size_t(row)]));
}

// The row's text, marked when a power loss cut one of its files.
QString CDashviewDlg::RowText(const ListRow &row) const {
    QString text = QString::fromStdString(row.text);
    if (!CutChannels(row.entry, cutFiles_).isEmpty())
        text += QLatin1Char(' ') + res::LoadString(res::IDS_CUT_MARK);
    return text;
}

// Next and previous go over the recordings; from a trip, to the recording
// above it or below it.
void CDashviewDlg::SelectNext() {
    int row = SelectedRow();
    if (const int trip = SelectedTrip(); trip >= 0)
        row = int(tripRows_[size_t(trip)].rows.front());
    if (row < 0)
        return; // nothing selected: nothing gets selected
    SelectListRow(NextIndex(row, int(rows_.size())));
}

void CDashviewDlg::SelectPrevious() {
    int row = SelectedRow();
    if (const int trip = SelectedTrip(); trip >= 0)
        row = int(tripRows_[size_t(trip)].rows.back());
    const int count = int(rows_.size());
    if (count == 0)
        return;
    SelectListRow(row < 0 ? 0 : PreviousIndex(row, count));
}

void CDashviewDlg::OnListDoubleClick() {
    OnStop();
    OnPlay();
}

void CDashviewDlg::OnPlay() {
    if (engine_.GetState() == STATE_PAUSED) {
        engine_.Play();
        PlayStateUi();
    }
    const int row = SelectedRow(), trip = SelectedTrip();
    if (row < 0 && trip < 0)
        return;
    if (engine_.GetState() != STATE_STOPPED)
        return;     // resumed above; the recording playing is the one shown
    note_->Clear(); // the user is back
    if (trip >= 0)
        PlayTrip(trip);
    else
        PlayRow(row, false);
}

CDashviewDlg::RowPlay CDashviewDlg::PlayRow(int row, bool unattended) {
    CGroupFile entry = rows_[size_t(row)].entry;
    CheckCutWhenPlayed(row);
    const QStringList cut = CutChannels(entry, cutFiles_);
    if (!cut.isEmpty()) {
        if (unattended)
            return RowPlay::kCut;
        // Opening the cut files fails, and blanks every pane on the way, so
        // the last recording's pictures never stand for this one.
        std::array<std::string, 3> cutOnly;
        for (size_t ch = 0; ch < cutOnly.size(); ++ch)
            if (cut.contains(QString::fromStdString(entry.strPath[ch])))
                cutOnly[ch] = entry.strPath[ch];
        engine_.SetSource(catalog_.Source());
        if (engine_.Open(cutOnly))
            engine_.Stop(); // played after all: the recovery is offered still
        if (!RecoverForPlay(entry, cut))
            return RowPlay::kDeclined;
    }
    // Every recording is read through the source it was listed from.
    engine_.SetSource(catalog_.Source());
    if (engine_.Open(entry.strPath)) {
        UpdatePosition(0);
        HandOverTelemetry(FirstChannelPath(entry));
        UseGpsLogBeside(entry);
        engine_.Play();
        PlayStateUi();
        return RowPlay::kPlayed;
    }
    if (engine_.GetState() == STATE_PLAYING)
        return RowPlay::kPlayed;
    const bool readFailed = engine_.GetOpenFailure() == CFFMpeg::OPEN_READ_FAILED;
    if (const int gone = readFailed ? engine_.GetReadError() : CardGoneError()) {
        // Asked or not: the card is gone for every recording after this one.
        OnReadFailed(gone);
        return RowPlay::kReadFailed;
    }
    const bool unfinished = engine_.GetOpenFailure() == CFFMpeg::OPEN_UNFINISHED;
    if (!unattended)
        Ask(res::LoadString(unfinished ? res::IDS_POWER_CUT : res::IDS_CANNOT_PLAY), QMessageBox::Ok);
    return unfinished ? RowPlay::kCut : RowPlay::kUnplayable;
}

void CDashviewDlg::OnPause() {
    if (engine_.GetState() != STATE_PLAYING)
        return;
    engine_.Pause();
    ShowPlay(true);
}

void CDashviewDlg::OnStop() {
    pendingJumpMs_ = -1;
    engine_.Stop();
    ForgetTrip();
    ForgetTelemetry();
    StoppedUi();
}

void CDashviewDlg::OnFrame() {
    engine_.StepFrame();
    ShowPlay(true);
}

void CDashviewDlg::OnSkip(int seconds) {
    const int state = engine_.GetState();
    if (state == STATE_PLAYING) {
        engine_.SeekRelative(seconds);
    } else if (state == STATE_PAUSED) {
        // No Play first: resumed on the last picture, the recording would
        // end, and the next start, before the jump is made.
        engine_.SeekRelativePaused(seconds);
    }
}

void CDashviewDlg::OnSpeed(int id) {
    // A click cannot uncheck the chosen speed: it is set again.
    SetPlaybackSpeed(id == IDC_SPEED05X ? SPEED_HALF : SPEED_NORMAL);
}

void CDashviewDlg::OnFlipMirror(int id) {
    const int index = videoArea_->SelectedIndex();
    if (videoArea_->Enlarged() && index >= 0) {
        if (id == IDC_FLIP)
            engine_.SetFlip(index, !engine_.GetFlip(index));
        else
            engine_.SetMirror(index, !engine_.GetMirror(index));
    } else {
        videoArea_->ShowNote(res::LoadString(res::IDS_ENLARGE_FIRST));
    }
    UpdateFlipMirrorChecks(engine_.GetState());
}

void CDashviewDlg::OnFilter(int id) {
    if (!IsChecked(id)) {
        SetCheck(id, true); // the group always keeps the clicked one
        return;
    }
    for (const auto &f : kFilters) {
        if (f.id == id) {
            folderFilter_ = f.filter;
            FillList(f.folder);
        } else {
            SetCheck(f.id, false);
        }
    }
}

void CDashviewDlg::OnSliderTrack(int id, int position) {
    if (id == IDC_POSITION_SLIDER) {
        const int state = engine_.GetState();
        if (state == STATE_PLAYING) {
            // Before its first picture the engine takes no jump: it is made
            // at the first position report instead of being lost.
            if (!engine_.Seek(position) && engine_.GetPhase() == PHASE_STARTING)
                pendingJumpMs_ = position;
        } else if (state == STATE_PAUSED) {
            engine_.SeekPaused(position); // stays paused, as a jump does
        }
        return;
    }
    CBitmapSlider *slider = Slider(id);
    const int value = std::clamp(position, slider->GetRangeMin(), slider->GetRangeMax());
    slider->SetPos(value);
    if (id == IDC_BRIGHTNESS_SLIDER) {
        brightness_ = value;
        if (engineReady_)
            engine_.SetBrightness(value);
    } else if (id == IDC_VOLUME_SLIDER) {
        volume_ = value;
        if (engineReady_)
            engine_.SetVolume(value);
    }
}

void CDashviewDlg::OnPlayerPosition(int code, qint64 value) {
    if (code == PLAYER_END) {
        if (!playingTrip_.empty())
            OnStop(); // a trip ends where the drive did
        else
            PlayOn();
        return;
    }
    if (code == PLAYER_SLOT) {
        OnTripSlot(int(value));
        return;
    }
    if (code == PLAYER_SLOT_SKIPPED) {
        OnTripSlotSkipped(int(value));
        return;
    }
    if (code == PLAYER_READ_FAILED) {
        OnReadFailed(int(value));
        return;
    }
    const int state = engine_.GetState();
    if (state != STATE_PLAYING && state != STATE_PAUSED)
        return;
    UpdateDuration(engineReady_ ? engine_.GetDuration() : 0);
    if (pendingJumpMs_ >= 0 && code == PLAYER_POSITION) {
        const int64_t jump = std::exchange(pendingJumpMs_, -1);
        OnSliderTrack(IDC_POSITION_SLIDER, int(std::min<int64_t>(jump, INT32_MAX)));
    }
    UpdatePosition(value);
    UpdateTelemetryViews(value);
    ShowTrueTime(value);
}

void CDashviewDlg::ForgetCardSource() {
    if (sourceKind_ != 1)
        return;
    // A recording (paused under the settings dialog, say) must not go on
    // reading a card that is formatted or gone.
    if (engine_.GetState() != STATE_STOPPED)
        OnStop();
    sourcePath_.clear();
    sourceKind_ = 0;
    folderFilter_ = 0;
    StopTripSurvey();
    catalog_.Empty();
    StartTripSurvey();
    FillList("");
    EnablePlaybackButtons(false);
}

void CDashviewDlg::PlayStateUi() {
    ShowPlay(false);
    videoArea_->show();
    UpdateFlipMirrorChecks(STATE_PLAYING);
    PlaceMap();
}

void CDashviewDlg::StoppedUi() {
    ShowPlay(true);
    ClearExportRange();
    Slider(IDC_POSITION_SLIDER)->SetPos(0);
    timePos_->SetTime(0, 0);
    timeDur_->SetTime(0, 0);
    SetCheck(IDC_FLIP, false);
    SetCheck(IDC_MIRROR, false);
}

void CDashviewDlg::UpdatePosition(qint64 ms) {
    CBitmapSlider *slider = Slider(IDC_POSITION_SLIDER);
    slider->SetPos(int(std::clamp<qint64>(ms, slider->GetRangeMin(), slider->GetRangeMax())));
    timePos_->SetTime(int(ms / 60000), int(ms / 1000 % 60));
}

void CDashviewDlg::UpdateDuration(qint64 ms) {
    if (timeDur_->ShownText() != QLatin1String("00:00"))
        return;
    CBitmapSlider *slider = Slider(IDC_POSITION_SLIDER);
    slider->SetRange(0, int(std::min<qint64>(ms, INT32_MAX)));
    slider->SetPos(0);
    timeDur_->SetTime(int(ms / 60000), int(ms / 1000 % 60));
    carData_->SetDuration(int32_t(std::min<qint64>(ms, INT32_MAX)));
}

void CDashviewDlg::UpdateFlipMirrorChecks(int engineState) {
    if (engineState == STATE_STOPPED) {
        SetCheck(IDC_FLIP, false);
        SetCheck(IDC_MIRROR, false);
        return;
    }
    const int index = videoArea_ ? videoArea_->SelectedIndex() : -1;
    if (videoArea_ && videoArea_->Enlarged() && index >= 0) {
        SetCheck(IDC_FLIP, engine_.GetFlip(index) != 0);
        SetCheck(IDC_MIRROR, engine_.GetMirror(index) != 0);
        return;
    }
    bool flip = false, mirror = false;
    for (int ch = 0; ch < 3; ++ch) {
        flip = flip || engine_.GetFlip(ch);
        mirror = mirror || engine_.GetMirror(ch);
    }
    SetCheck(IDC_FLIP, flip);
    SetCheck(IDC_MIRROR, mirror);
}

void CDashviewDlg::EnablePlaybackButtons(bool on) {
    for (int id : kPlaybackButtons)
        controls_[id]->setEnabled(on);
}

void CDashviewDlg::ShowPlay(bool play) {
    controls_[IDC_PLAY]->setVisible(play);
    controls_[IDC_PAUSE]->setVisible(!play);
}

void CDashviewDlg::SetCheck(int id, bool on) {
    static_cast<QAbstractButton *>(controls_[id])->setChecked(on);
}

bool CDashviewDlg::IsChecked(int id) const {
    return static_cast<QAbstractButton *>(Control(id))->isChecked();
}

} // namespace dashview
