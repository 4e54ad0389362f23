// The card's incident list without a window: the incidents of every trip a
// survey found, ranked by peak G above the threshold the user chose, as the
// rows the list shows, and the threshold kept in Player.ini.
#pragma once

#include "incidents.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dashview {

// What a survey of the card found in one trip.
struct TripIncidents {
    QString label;                       // how the list names the trip
    std::vector<std::string> recordings; // the trip's recordings, as Incident::part counts them
    std::vector<Incident> incidents;
};

struct IncidentSurvey {
    double thresholdG = kDefaultIncidentG; // what the survey looked for
    std::vector<TripIncidents> trips;
};

struct IncidentRow {
    size_t trip = 0;     // into IncidentSurvey::trips
    size_t incident = 0; // into that trip's incidents
    QString recording;   // its name; empty when the survey named none
    QString timeOfDay;   // "08:31:05"
    QString peakG;       // "0.52 g"
    QString tripLabel;
};

// Every incident at or above thresholdG, highest peak first; equal peaks:
// the earlier first.
std::vector<IncidentRow> RankIncidents(const IncidentSurvey &survey, double thresholdG);

// True when incidents under the survey's own threshold are asked for: they
// were never looked for, so the card must be surveyed again.
bool NeedsNewSurvey(const IncidentSurvey &survey, double thresholdG);

QString TimeOfDayText(int64_t wallClockMs); // wall clock as if UTC
QString PeakGText(double g);

// Playing "from a few seconds before" a moment: where to start.
inline constexpr int64_t kPlayLeadMs = 3000;
int64_t PlayFromMs(int64_t momentMs);

// The threshold in Player.ini ([PLAYER] IncidentG); a missing, unreadable or
// out-of-range value gives kDefaultIncidentG.
inline constexpr double kMinIncidentG = 0.1;
inline constexpr double kMaxIncidentG = 4.0;
double ReadIncidentThreshold(const QString &iniPath);
// False when the file could not be written.
bool WriteIncidentThreshold(const QString &iniPath, double thresholdG);

} // namespace dashview
