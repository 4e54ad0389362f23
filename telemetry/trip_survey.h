// A source's trips measured in the background: each recording's length and
// telemetry read through the source, then the trip's real duration, distance,
// top speed and incidents. The list shows its trips at once from the names;
// these figures follow as they come, newest trip first.
#pragma once

#include "file_ops.h"
#include "incidents.h"
#include "trip_route.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace dashview {

// One recording of a trip, in time order: the channel file read (any of
// its files carries the same telemetry) and its start by its name.
struct SurveyPart {
    std::string path;
    int64_t startMs = 0;
};

struct TripFigures {
    int64_t durationMs = 0; // first start to the latest end
    TripRoute route;
    std::vector<Incident> incidents; // at the survey's threshold; `part` counts along the trip's parts
    int unread = 0;                  // recordings whose telemetry could not be read (all or part)
};

// Reads the parts through `ops`. A recording that cannot be read counts
// without telemetry, lasting until the next one starts (the last one
// `typicalLengthMs`), and never stops the rest. Returns early,
// with what it has, once `cancel` is set.
TripFigures MeasureTrip(const FileOps &ops, const std::vector<SurveyPart> &parts, const std::atomic<bool> &cancel,
                        int64_t typicalLengthMs = 60'000, double thresholdG = kDefaultIncidentG);

// Measures `trips` one after another on a thread of its own, in the order
// given, and reports each on that thread. Destroying it cancels the rest and
// waits for the recording being read, so nothing is reported after that.
class TripSurvey {
public:
    using Report = std::function<void(size_t trip, const TripFigures &figures)>;
    TripSurvey(std::shared_ptr<const FileOps> ops, std::vector<std::vector<SurveyPart>> trips, Report report,
               double thresholdG = kDefaultIncidentG);
    ~TripSurvey();
    TripSurvey(const TripSurvey &) = delete;
    // Nothing more is read or reported after the recording being read.
    void Cancel();
    TripSurvey &operator=(const TripSurvey &) = delete;
    // True once every trip is reported (or the survey was cancelled).
    bool Done() const { return done_.load(); }

private:
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

} // namespace dashview
