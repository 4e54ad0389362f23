/*
 * Turns a survey's findings into list rows whose times and peaks are already text, and keeps the
 * chosen threshold in an INI file. RankIncidents filters, sorts and formats; NeedsNewSurvey tells
 * when filtering is not enough, because the survey never looked that low. Both comparisons use the
 * same slack, so they agree at the border.
 */
#include "incident_ranking.h"

#include <QDateTime>
#include <QSettings>
#include <QTimeZone>

#include <algorithm>

namespace dashview {
namespace {

// QSettings reads the part before the slash as the section, so this is key IncidentG under
// [PLAYER].
const QString kThresholdKey = QStringLiteral("PLAYER/IncidentG");
// A threshold typed as 0.40 and a peak computed as 0.4 must compare equal.
constexpr double kSlackG = 1e-9;

} // namespace

std::vector<IncidentRow> RankIncidents(const IncidentSurvey &survey, double thresholdG) {
    struct Found {
        size_t trip, incident;
        const Incident *what;
    };
    // Points into the survey, which stays unchanged during the call, so sorting moves small
    // records and not whole incidents.
    std::vector<Found> found;
    for (size_t t = 0; t < survey.trips.size(); ++t)
        for (size_t i = 0; i < survey.trips[t].incidents.size(); ++i)
            if (const Incident &incident = survey.trips[t].incidents[i]; incident.peakG >= thresholdG - kSlackG)
                found.push_back({t, i, &incident});
    // Stable, so incidents equal in both peak and time keep the survey's order of trips.
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        if (a.what->peakG != b.what->peakG)
            return a.what->peakG > b.what->peakG;
        return a.what->timeMs < b.what->timeMs;
    });
    std::vector<IncidentRow> rows;
    rows.reserve(found.size());
    for (const Found &f : found) {
        const TripIncidents &trip = survey.trips[f.trip];
        const size_t part = f.what->part;
        rows.push_back({f.trip, f.incident,
                        part < trip.recordings.size() ? QString::fromStdString(trip.recordings[part]) : QString(),
                        TimeOfDayText(f.what->timeMs), PeakGText(f.what->peakG), trip.label});
    }
    return rows;
}

bool NeedsNewSurvey(const IncidentSurvey &survey, double thresholdG) {
    return thresholdG < survey.thresholdG - kSlackG;
}

QString TimeOfDayText(int64_t wallClockMs) {
    return QDateTime::fromMSecsSinceEpoch(wallClockMs, QTimeZone::utc()).toString(QStringLiteral("HH:mm:ss"));
}

QString PeakGText(double g) {
    return QStringLiteral("%1 g").arg(g, 0, 'f', 2);
}

// A moment at 10000 ms starts at 7000; one at 2000 starts at 0, not before the recording.
int64_t PlayFromMs(int64_t momentMs) {
    return std::max<int64_t>(0, momentMs - kPlayLeadMs);
}

double ReadIncidentThreshold(const QString &iniPath) {
    const QSettings ini(iniPath, QSettings::IniFormat);
    bool ok = false;
    const double g = ini.value(kThresholdKey).toString().toDouble(&ok);
    // NaN fails both comparisons and so gives the default too.
    return ok && g >= kMinIncidentG && g <= kMaxIncidentG ? g : kDefaultIncidentG;
}

bool WriteIncidentThreshold(const QString &iniPath, double thresholdG) {
    QSettings ini(iniPath, QSettings::IniFormat);
    // Two decimals are kept: 0.456 is stored as 0.46.
    ini.setValue(kThresholdKey, QString::number(thresholdG, 'f', 2));
    // Writes now, so that status() can report a failed write.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace dashview
