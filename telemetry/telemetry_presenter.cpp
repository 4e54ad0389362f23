/*
 * Reads the telemetry of a recording or a trip, hands it to the registered views and passes
 * playback positions on to them. Load and LoadTrip both end in Show, which replaces the owned
 * telemetry, the path and the UTC anchors together.
 */
#include "telemetry_presenter.h"

#include "gps_log_align.h"
#include "telemetry.h"
#include "trip_telemetry.h"

#include <utility>

namespace dashview {

void TelemetryPresenter::Load(const FileOps &source, std::string recordingPath) {
    auto telemetry = std::make_unique<CTextData>();
    ExtractTelemetry(source, recordingPath.c_str(), *telemetry);
    Show(std::move(telemetry), std::move(recordingPath));
}

void TelemetryPresenter::LoadTrip(const FileOps &source, const std::vector<SlotRecording> &recordings) {
    // Sized once and never grown, because parts keeps pointers to its elements.
    std::vector<CTextData> read(recordings.size());
    std::vector<TimelinePart> parts;
    std::vector<std::optional<int64_t>> utcAtZero(recordings.size());
    for (size_t i = 0; i < recordings.size(); ++i) {
        ExtractTelemetry(source, recordings[i].path.c_str(), read[i]);
        parts.push_back({recordings[i].startMs, &read[i]});
        // Moves the recording's UTC start back to the trip's zero: a start at 60000 takes a minute
        // off. A negative start has no known place, so its slot stays empty.
        if (const auto atStart = GpsUtcAtStart(read[i]); atStart && recordings[i].startMs >= 0)
            utcAtZero[i] = *atStart - recordings[i].startMs;
    }
    Show(std::make_unique<CTextData>(JoinTripTelemetry(parts)),
         recordings.empty() ? std::string() : recordings[0].path);
    // Must follow Show, which has just reduced the anchors to a single slot.
    gpsUtcAtZero_ = utcAtZero;
}

void TelemetryPresenter::Show(std::unique_ptr<const CTextData> telemetry, std::string recordingPath) {
    // Every view starts over before the last recording's telemetry goes, so
    // none ever holds it once it is freed.
    for (TelemetryView *view : views_)
        view->ShowTelemetry(telemetry.get());
    telemetry_ = std::move(telemetry);
    recordingPath_ = std::move(recordingPath);
    gpsUtcAtZero_ = {telemetry_ ? GpsUtcAtStart(*telemetry_) : std::nullopt};
}

std::optional<int64_t> TelemetryPresenter::GpsUtcAtZero(int slot) const {
    if (slot >= 0 && size_t(slot) < gpsUtcAtZero_.size() && gpsUtcAtZero_[size_t(slot)])
        return gpsUtcAtZero_[size_t(slot)];
    // A slot out of range or without an anchor falls back to the first one known.
    for (const std::optional<int64_t> &atZero : gpsUtcAtZero_)
        if (atZero)
            return atZero;
    return std::nullopt;
}

void TelemetryPresenter::Update(int64_t positionMs) {
    if (!telemetry_)
        return;
    for (TelemetryView *view : views_)
        view->ShowPosition(positionMs);
}

} // namespace dashview
