// The main window: a frameless, skinned 1024 x 675 window that holds the
// video area, the recordings list, the playback controls and the time
// displays, and owns the engine, the catalogue and the drive selection.
#pragma once

#include "control_ids.h"
#include "dlg_backup.h"
#include "export_dialog.h"
#include "export_range.h"
#include "drive_entry.h"
#include "file_catalog.h"
#include "catalog_list.h"
#include "trip_list.h"
#include "incident_ranking.h"
#include "trip_survey.h"
#include "view_settings.h"

#include <cffmpeg.h>

#include <QDialog>
#include <QKeyCombination>
#include <QMessageBox>
#include <QPixmap>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QAbstractButton;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace dashview {

class CBitmapSlider;
class CSkinButtonEx;
class CWndScreenBase;
class CWndTime;
class CWndCarData;
class CWndGPSData;
class TelemetryPresenter;
class CTextData;
class CInfo;
class CDlgDriveSel;
class CPlaybackNote;
class CUserNoti;
class DriveMonitor;

// The chosen source: the entry and whether it is a drive (1) or a PC folder
// (0).
struct DlgSourcePick {
    DriveEntry entry;
    int isDrive = 0;
};
// Where the main window asks the user; tests answer instead.
struct DlgHooks {
    std::function<QMessageBox::StandardButton(const QString &text, QMessageBox::StandardButtons buttons)> messageBox;
    std::function<std::optional<DlgSourcePick>()> chooseSource; // Open's drive selection
    std::function<QString(const QString &proposedName)> chooseCaptureFile;
    BackupHooks backup; // Down's backup dialog
    // Where to save the playing recording's track (gpx) or samples (csv).
    std::function<QString(const QString &proposedName, bool gpx)> chooseTelemetryFile;
    // Where to put a recording recovered from a power cut; empty: cancelled.
    std::function<QString()> chooseRecoverFolder;
    // The GPS log to lay on the playing recording; empty: cancelled.
    std::function<QString()> chooseGpsLog;
    // The offset from UTC typed for the GPS time ("+09:00"); none: cancelled.
    std::function<std::optional<QString>(const QString &current)> askZoneOffset;
    ExportHooks exportHooks; // the export dialog's
};
struct DlgOptions {
    QString playerIni; // empty: DefaultPlayerIniPath()
    bool watchDrives = true;
    DlgHooks hooks;
};

class CDashviewDlg : public QDialog {
    Q_OBJECT
public:
    using SourcePick = DlgSourcePick;
    using Hooks = DlgHooks;
    using Options = DlgOptions;

    explicit CDashviewDlg(const QString &version, Options options = {});
    ~CDashviewDlg() override;

    // Operations other parts of the window use.
    void ApplyLayout(int fullScreen);
    void FillList(const std::string &filter);
    void UpdateFlipMirrorChecks(int engineState);
    void ForgetCardSource();
    // Open's steps after the drive selection: build the catalogue of the
    // source and fill the list. The source is read off the window's thread
    // (a slow card takes seconds): the list fills when it is done, and
    // ListLoading() is true until then.
    void OpenSource(const DriveEntry &entry, int isDrive);
    bool ListLoading() const { return loading_.has_value(); }
    // Settings' Format: the card format dialog over `parent`, offering the
    // card image open here beside the drives.
    void OpenFormatDialog(QWidget *parent, int proportion);

    // Command handlers, by control ID (what a click does).
    void OnCommand(int id);
    void OnSliderTrack(int id, int position);
    void OnPlayerPosition(int code, qint64 value);
    void OnDriveChange(int event, const QString &devnode);
    void OnListDoubleClick();

    // For tests and tools.
    QWidget *Control(int id) const;
    CBitmapSlider *Slider(int id) const;
    CWndTime *TimeDisplay(int id) const;
    QTreeWidget *List() const { return list_; }
    CWndScreenBase *VideoArea() const { return videoArea_; }
    CWndCarData *CarData() const { return carData_; }
    CWndGPSData *MapView() const { return mapView_; }
    const CPlaybackNote *Note() const { return note_; }
    // Saves the playing recording's track as GPX 1.1 or its samples as CSV,
    // asking where; false when nothing was written.
    bool SaveTelemetry(bool gpx);
    CFFMpeg &Engine() { return engine_; }
    // The telemetry of what plays, or null.
    const CTextData *PlayingTelemetry() const;
    const CFileCatalog &Catalog() const { return catalog_; }
    int Language() const { return language_; }
    int FullScreen() const { return fullScreen_; }
    int FolderFilter() const { return folderFilter_; }
    int SpeedState() const { return speedState_; }
    int Brightness() const { return brightness_; }
    int Volume() const { return volume_; }
    const QString &SourcePath() const { return sourcePath_; }
    int SourceKind() const { return sourceKind_; }
    bool EngineReady() const { return engineReady_; }

    // Trips in the list (list_trips.cpp) and a trip played (trip_play.cpp).
    // List items carry their list row in Qt::UserRole (-1 for a trip) and a
    // trip's index into TripRows() in kTripRole.
    static constexpr int kTripRole = Qt::UserRole + 1;
    // The trips shown as rows: those of more than one recording.
    const std::vector<TripRow> &TripRows() const { return tripRows_; }
    // Every trip of the catalogue (TripRow::trip indexes it; their
    // recordings index Catalog().Entries()) and what the survey found of
    // each so far, incidents included.
    const std::vector<Trip> &CatalogTrips() const { return trips_; }
    const std::vector<std::optional<TripFigures>> &SurveyedTrips() const { return tripFigures_; }
    // Every trip's figures are in, or no survey runs.
    bool TripSurveyDone() const;
    // The slot of the playing trip on screen, or -1; the time-of-day clock.
    int PlayingTripSlot() const { return playingTrip_.empty() ? -1 : playingSlot_; }
    const QLabel *TripClock() const { return tripClock_; }

    // How speeds and GPS times are shown (true_time_view.cpp): kept in
    // Player.ini and shown at once; false when the file could not be
    // written (the user is told; the choice holds until the window closes).
    bool SetSpeedUnit(SpeedUnit unit);
    bool SetGpsZone(const GpsZone &zone);
    SpeedUnit Unit() const { return speedUnit_; }
    const GpsZone &Zone() const { return gpsZone_; }
    // Lays the GPS log `file` on the recording playing alone, by time
    // (gps_log_use.cpp); false, with a note under the list saying why, when
    // it cannot be read or does not cover the recording.
    bool UseGpsLog(const QString &file);
    // The log laid on the playing recording; empty: none.
    const QString &GpsLogInUse() const { return gpsLogInUse_; }
    // A range to export (export_marks.cpp): in and out points set with I and
    // O on the timeline playing and shown on the slider; the export dialog
    // for them, or for 20 s around the moment shown. Not modal.
    void MarkExportPoint(bool in);
    void ClearExportRange();
    void OpenExport(bool aroundMoment);
    ExportDialog *ExportWindow() const { return exportDialog_.get(); }

signals:
    // The survey's figures of CatalogTrips()[trip] have arrived.
    void tripSurveyed(int trip);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void reject() override;

private:
    // Start-up, in order.
    void SelectLanguage();
    void CreateVideoArea();
    void StartEngine();
    void CreateControls();
    void LoadSkin();
    void InitControls();
    void CreateKeys();
    void WatchDrives();
    void ShutDown();

    // Reading a source off the window's thread (list_loading.cpp).
    struct LoadedSource;
    static std::shared_ptr<LoadedSource> ReadSource(const DlgSourcePick &pick);
    void StartListLoad(const DlgSourcePick &pick);
    void FinishListLoad(const std::shared_ptr<LoadedSource> &loaded);
    void WaitForListLoad();

    // Skin painting.
    void PaintNormal(QPainter &painter);
    void PaintFullScreen(QPainter &painter);
    void FitPositionSliderArtwork();

    // The car-data and map views.
    void CreateTelemetryViews();
    void LoadTelemetrySkin();
    void HandOverTelemetry(const std::string &recordingPath);
    void ForgetTelemetry();
    void UpdateTelemetryViews(qint64 positionMs);
    void PlaceMap();
    void OnTelemetryMenu(const QPoint &at);

    // Shared actions of the playback controls.
    void PlayStateUi();
    void StoppedUi();
    void UpdatePosition(qint64 ms);
    void UpdateDuration(qint64 ms);
    void SelectNext();
    void SelectPrevious();
    void EnablePlaybackButtons(bool on);
    void ShowPlay(bool play);
    void SetCheck(int id, bool on);
    bool IsChecked(int id) const;

    // Commands.
    void PressKey(QKeyCombination key);
    void OnOpen();
    void OnPlay();
    // How playing a row went; unattended, nothing is asked.
    enum class RowPlay { kPlayed, kCut, kUnplayable, kDeclined, kReadFailed };
    RowPlay PlayRow(int row, bool unattended);
    void PlayOn();
    void CheckCutWhenPlayed(int row);
    // A card taken out and put back, and reads that fail (hot_plug.cpp).
    void OnReadFailed(int error);
    void ListReturnedCard();
    // Says why a card gave no list; `openCode` is the library's answer to its open.
    void ReportUnreadableCard(const DriveEntry &entry, int openCode);
    // The errno of the source card's device that no longer reads, or 0.
    int CardGoneError() const;
    QString RowText(const ListRow &row) const;
    void OnPause();
    void OnStop();
    void OnFrame();
    void OnSkip(int seconds);
    void OnSpeed(int id);
    // Every playback speed (playback_speed_ui.cpp): the two buttons, [ and ]
    // one step slower or faster, and the list menu's submenu.
    void SetPlaybackSpeed(int mode);
    void CreateSpeedKeys();
    void AddSpeedMenu(QMenu &menu);
    void OnFlipMirror(int id);
    void OnFilter(int id);
    void OnExit();
    void OnCapture();
    void CaptureStills();
    void ReportStills(const std::array<std::string, 3> &paths, const std::vector<StillResult> &results,
                      const std::string &prefix);
    void OnDown();
    void OnSetting();
    void OnInfo();
    int SelectedRow() const;
    // Trips in the list and a trip played.
    int SelectedTrip() const;
    QTreeWidgetItem *RowItem(int row) const;
    void SelectListRow(int row);
    void SetTripText(int tripRow);
    void StartTripSurvey();
    void StopTripSurvey();
    void OnTripFigures(size_t trip, const TripFigures &figures);
    void PlayTrip(int tripRow);
    void OnTripSlot(int slot);
    void OnTripSlotSkipped(int slot);
    void ForgetTrip();
    // A trip's telemetry and marks, and the card's incidents (trip_marks.cpp).
    QString PlayerIniPath() const;
    // The recordings' telemetry joined on the trip's timeline, for the views.
    void LoadTripTelemetry();
    // Where a moment of the camera's clock lies on the playing trip's
    // timeline: in the last slot named at or before it; -1 for none.
    int64_t TripMsOf(int64_t wallClockMs) const;
    void ShowTripMarks();
    void ForgetTripMarks();
    void OnListMenu(const QPoint &at);
    IncidentSurvey CardIncidents() const;
    void OnIncidents();
    void PlayIncident(size_t trip, const Incident &incident);
    void PlaceTripClock();
    // The camera's clock and the GPS time of the moment on screen, for a
    // recording and a trip alike, beside the position (true_time_view.cpp).
    void ShowTrueTime(qint64 positionMs);
    // The recording on screen (its time-slot key) and the time into it.
    struct ShownMoment {
        std::string key;
        qint64 intoMs = 0;
    };
    ShownMoment MomentOnScreen(qint64 positionMs) const;
    void AddViewMenu(QMenu &menu);
    void AskZoneOffset();
    void ReadViewSettings();
    // A recording played alone: its start by its name, and a GPS log beside
    // it when it has no fix of its own (gps_log_use.cpp).
    void UseGpsLogBeside(const CGroupFile &entry);
    void OnUseGpsLog();
    enum class LogFit { kUsed, kUnreadable, kNoFixes, kNotCovering };
    LogFit LayGpsLog(const QString &file, QString *why);
    // The export of a range (export_marks.cpp).
    void CreateExportKeys();
    std::vector<TimelineSlot> PlayingTimeline() const;
    void ShowExportRange();
    void AddExportActions(QMenu &menu);
    // A recording a power loss cut: offers to recover it and, when the user
    // agrees, turns `entry` into the recovered files; false: nothing to play.
    bool RecoverForPlay(CGroupFile &entry, const QStringList &cut);

    QMessageBox::StandardButton Ask(const QString &text, QMessageBox::StandardButtons buttons);
    void ShowEngineMessage(const QString &text);

    Options options_;
    QString version_;
    int language_ = 1033;
    int fullScreen_ = 0;
    int speedState_ = 2;
    int folderFilter_ = 0;
    int brightness_ = 50;
    int volume_ = 50;
    QString sourcePath_;
    int sourceKind_ = 0;
    bool engineReady_ = false;
    bool shutDown_ = false;
    bool engineMessageShown_ = false;

    std::map<int, QPixmap> skin_; // background and band bitmaps
    std::map<int, QWidget *> controls_;
    std::vector<ListRow> rows_;      // the list's own copies of the entries
    std::set<std::string> cutFiles_; // the source's files a power loss cut
    QTreeWidget *list_ = nullptr;
    CWndScreenBase *videoArea_ = nullptr;
    CWndCarData *carData_ = nullptr;
    CWndGPSData *mapView_ = nullptr;
    CWndTime *timePos_ = nullptr;
    CWndTime *timeDur_ = nullptr;
    CPlaybackNote *note_ = nullptr;
    std::unique_ptr<CDlgDriveSel> driveSel_;
    std::unique_ptr<CInfo> info_;
    DriveMonitor *driveMonitor_ = nullptr;
    // The card the list came from, taken out: listed again when it is back.
    std::optional<DriveEntry> pulledCard_;
    bool returnWaiting_ = false; // its listing waits for a dialog to close

    CFileCatalog catalog_;
    // The source being read and the one picked meanwhile, read next.
    std::optional<DlgSourcePick> loading_, nextSource_;
    std::thread loader_;
    std::unique_ptr<CUserNoti> loadingNote_;
    CFFMpeg engine_;
    // The playing recording's telemetry (the engine's) and its views.
    std::unique_ptr<TelemetryPresenter> telemetry_;

    // Trips: those shown, the items of the list rows and of the trips, the
    // catalogue's trips and their survey (results of an older survey are
    // told apart by surveyRun_), and the trip playing: its catalogue
    // entries by slot and the slot on screen.
    std::vector<TripRow> tripRows_;
    std::vector<QTreeWidgetItem *> rowItems_, tripItems_;
    std::vector<Trip> trips_;
    std::vector<std::optional<TripFigures>> tripFigures_;
    std::unique_ptr<TripSurvey> survey_;
    unsigned surveyRun_ = 0;
    std::vector<size_t> playingTrip_;
    std::vector<TripRecording> playingRecordings_; // by slot
    int playingSlot_ = -1;
    QLabel *tripClock_ = nullptr;
    size_t playingTripIndex_ = SIZE_MAX;          // into trips_
    double surveyThresholdG_ = kDefaultIncidentG; // what the survey looks for
    // A jump asked for as a recording starts, made at its first position
    // report: the engine takes none before its first picture. -1: none.
    int64_t pendingJumpMs_ = -1;
    // The recording playing alone: its start by its name (0: none), and the
    // GPS log laid on it.
    int64_t playingNamedMs_ = 0;
    QString gpsLogInUse_;
    SpeedUnit speedUnit_ = SpeedUnit::Kmh;
    GpsZone gpsZone_;
    // The range marked for export (-1: not set), the keys of the timeline it
    // was marked on, the folder last exported to and the export dialog.
    int64_t exportInMs_ = -1, exportOutMs_ = -1;
    std::vector<std::string> exportKeys_;
    QString exportFolder_;
    std::unique_ptr<ExportDialog> exportDialog_;
};

} // namespace dashview
