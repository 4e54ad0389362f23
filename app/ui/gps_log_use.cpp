// A GPS log laid on a recording that has no fix of its own: one beside it
// (the same name with .gpx or .nmea, or a log in its folder that covers its
// time), or one the user chooses. The log's UTC is laid on the camera's clock
// by the zone the GPS time is shown in (gps_log_align.h): UTC unless the
// user chose the zone the camera keeps.
#include "dashview_dlg.h"

#include "gps_log_align.h"
#include "playback_note.h"
#include "named_moment.h"
#include "string_table.h"
#include "telemetry.h"
#include "telemetry_presenter.h"
#include "wnd_car_data.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimeZone>

namespace dashview {
namespace {

// Larger than any day's log; a bigger file is no log.
constexpr qint64 kLargestLog = 256 * 1024 * 1024;
// Without a duration, a log is laid on this much of the recording at most.
constexpr int64_t kLongestRecordingMs = 3 * 3600 * 1000;

bool HasValidFix(const CTextData *telemetry) {
    if (!telemetry)
        return false;
    return std::any_of(telemetry->gpsFixes.begin(), telemetry->gpsFixes.end(),
                       [](const CGPSData &fix) { return fix.IsValid(); });
}

QString Clock(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(QStringLiteral("HH:mm:ss"));
}

QStringList LogSuffixes() {
    return {QStringLiteral("gpx"), QStringLiteral("GPX"), QStringLiteral("nmea"), QStringLiteral("NMEA")};
}

// The logs named after a channel file or the recording's key, in its folder.
QStringList NamedLogs(const CGroupFile &entry) {
    QStringList found;
    for (const std::string &path : entry.strPath) {
        if (path.empty())
            continue;
        const QFileInfo file(QString::fromStdString(path));
        for (const QString &base : {file.completeBaseName(), QString::fromStdString(entry.strKey)})
            for (const QString &suffix : LogSuffixes()) {
                const QString log = file.dir().filePath(base + QLatin1Char('.') + suffix);
                if (QFileInfo(log).isFile() && !found.contains(log))
                    found << log;
            }
    }
    return found;
}

QStringList FolderLogs(const CGroupFile &entry) {
    for (const std::string &path : entry.strPath) {
        if (path.empty())
            continue;
        QDir dir = QFileInfo(QString::fromStdString(path)).dir();
        QStringList logs;
        for (const QString &name : dir.entryList({QStringLiteral("*.gpx"), QStringLiteral("*.nmea")}, QDir::Files,
                                                 QDir::Name | QDir::IgnoreCase))
            logs << dir.filePath(name);
        return logs;
    }
    return {};
}

} // namespace

CDashviewDlg::LogFit CDashviewDlg::LayGpsLog(const QString &file, QString *why) {
    const QString shown = QDir::toNativeSeparators(file);
    QFile in(file);
    if (in.size() > kLargestLog || !in.open(QIODevice::ReadOnly)) {
        *why = res::LoadString(res::IDS_GPS_LOG_UNREADABLE).arg(shown, in.errorString());
        return LogFit::kUnreadable;
    }
    const GpsLog log = ReadGpsLog(in.readAll());
    if (log.fixes.empty()) {
        *why = res::LoadString(res::IDS_GPS_LOG_NO_FIXES).arg(shown).arg(log.skipped);
        return LogFit::kNoFixes;
    }
    const int64_t zoneMs = ZoneOffsetMs(gpsZone_, playingNamedMs_);
    const int64_t utcAtStart = playingNamedMs_ - zoneMs;
    int64_t lengthMs = engine_.GetDuration();
    if (lengthMs <= 0)
        lengthMs = std::clamp<int64_t>(log.fixes.back().utcMs - utcAtStart, 0, kLongestRecordingMs);
    if (!LogCovers(log, utcAtStart, utcAtStart + lengthMs)) {
        *why = res::LoadString(res::IDS_GPS_LOG_NOT_COVERING)
                   .arg(shown, Clock(log.fixes.front().utcMs), Clock(log.fixes.back().utcMs), Clock(playingNamedMs_),
                        Clock(playingNamedMs_ + lengthMs), ZoneLabel(gpsZone_, utcAtStart));
        return LogFit::kNotCovering;
    }
    telemetry_->Show(std::make_unique<CTextData>(AlignGpsLog(log, utcAtStart, lengthMs)), telemetry_->RecordingPath());
    gpsLogInUse_ = file;
    carData_->SetDuration(int32_t(std::min<int64_t>(engine_.GetDuration(), INT32_MAX)));
    PlaceMap();
    UpdateTelemetryViews(engine_.GetPosition());
    ShowTrueTime(engine_.GetPosition());
    return LogFit::kUsed;
}

void CDashviewDlg::UseGpsLogBeside(const CGroupFile &entry) {
    playingNamedMs_ = NamedStartMs(entry.strKey);
    if (playingNamedMs_ == 0 || HasValidFix(telemetry_->Telemetry()))
        return;
    // A log named after the recording is meant for it: say why it does not
    // fit. Others in the folder are tried quietly until one covers it.
    QString why;
    for (const QString &log : NamedLogs(entry)) {
        if (LayGpsLog(log, &why) == LogFit::kUsed)
            return;
        note_->Add(why);
    }
    for (const QString &log : FolderLogs(entry))
        if (LayGpsLog(log, &why) == LogFit::kUsed)
            return;
}

bool CDashviewDlg::UseGpsLog(const QString &file) {
    if (!telemetry_->Telemetry() || !playingTrip_.empty() || playingNamedMs_ == 0) {
        note_->Add(res::LoadString(res::IDS_GPS_LOG_NOTHING_PLAYS));
        return false;
    }
    QString why;
    if (LayGpsLog(file, &why) == LogFit::kUsed) {
        note_->Add(res::LoadString(res::IDS_GPS_LOG_USED).arg(QDir::toNativeSeparators(file)));
        return true;
    }
    note_->Add(why);
    return false;
}

void CDashviewDlg::OnUseGpsLog() {
    QString chosen;
    if (options_.hooks.chooseGpsLog)
        chosen = options_.hooks.chooseGpsLog();
    else
        chosen = QFileDialog::getOpenFileName(this, res::LoadString(res::IDS_GPS_LOG_MENU), QString(),
                                              res::LoadString(res::IDS_GPS_LOG_FILTER));
    if (!chosen.isEmpty())
        UseGpsLog(chosen);
}

} // namespace dashview
