/*
 * Measures trips by reading their recordings one by one, then working out route and incidents from
 * all the telemetry together. TripSurvey runs this on its own thread, which shares two atomic
 * flags with the owner.
 */
#include "trip_survey.h"

#include "telemetry.h"

#include <algorithm>

namespace dashview {

TripFigures MeasureTrip(const FileOps &ops, const std::vector<SurveyPart> &parts, const std::atomic<bool> &cancel,
                        int64_t typicalLengthMs, double thresholdG) {
    TripFigures figures;
    if (parts.empty())
        return figures;
    // Sized up front, as tripParts points into it until the figures are done.
    std::vector<CTextData> telemetry(parts.size());
    std::vector<TripPart> tripParts;
    int64_t endMs = parts.front().startMs;
    for (size_t i = 0; i < parts.size() && !cancel.load(); ++i) {
        const SurveyPart &part = parts[i];
        // A length the index does not tell reaches to the next recording,
        // or for the last one is the typical length.
        int64_t lengthMs = 0;
        // With starts at 0 and 60000, an unreadable first length counts as 60000.
        if (ReadRecordingLength(ops, part.path.c_str(), lengthMs) < 0 || lengthMs <= 0)
            lengthMs = i + 1 < parts.size() ? parts[i + 1].startMs - part.startMs : typicalLengthMs;
        // A recording may end after a later one does, so the latest end counts.
        endMs = std::max(endMs, part.startMs + lengthMs);
        // Records read before damage are kept, as the player keeps them.
        if (ExtractTelemetry(ops, part.path.c_str(), telemetry[i]) < 0)
            ++figures.unread;
        tripParts.push_back({part.startMs, &telemetry[i]});
    }
    figures.durationMs = endMs - parts.front().startMs;
    figures.route = MeasureRoute(tripParts);
    figures.incidents = FindIncidents(tripParts, thresholdG);
    return figures;
}

TripSurvey::TripSurvey(std::shared_ptr<const FileOps> ops, std::vector<std::vector<SurveyPart>> trips, Report report,
                       double thresholdG) {
    thread_ =
        std::thread([this, ops = std::move(ops), trips = std::move(trips), report = std::move(report), thresholdG] {
            for (size_t t = 0; t < trips.size() && !cancel_.load(); ++t) {
                const TripFigures figures = MeasureTrip(*ops, trips[t], cancel_, 60'000, thresholdG);
                // A cancel during measuring leaves partial figures, which must not be reported.
                if (!cancel_.load())
                    report(t, figures);
            }
            done_ = true;
        });
}

void TripSurvey::Cancel() {
    cancel_ = true;
}

TripSurvey::~TripSurvey() {
    cancel_ = true;
    // The thread uses this object's flags, and destroying a joinable std::thread would terminate
    // the program.
    if (thread_.joinable())
        thread_.join();
}

} // namespace dashview
