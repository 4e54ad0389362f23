// The telemetry of what plays now, and the views that show it: the speed
// readout, the accelerometer graph and the map. Every change of recording or
// source goes through Show, which starts every view over with the new
// recording (or with none), so no view ever shows an earlier recording's
// speed, curves, track or marker. No widgets here, so it can be checked alone.
#pragma once

#include "file_ops.h"
#include "text_data.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dashview {

// A view of the playing recording's telemetry.
class TelemetryView {
public:
    virtual ~TelemetryView() = default;
    // Starts over with this recording's telemetry; nullptr: nothing plays.
    // Nothing drawn for an earlier recording may stay.
    virtual void ShowTelemetry(const CTextData *telemetry) = 0;
    // The playback position moved.
    virtual void ShowPosition(int64_t positionMs) = 0;
};

class TelemetryPresenter {
public:
    explicit TelemetryPresenter(std::initializer_list<TelemetryView *> views) : views_(views) {}

    // A recording was opened: reads the telemetry of `recordingPath` (its
    // first channel file) through the source it was listed from. What was read
    // before a damaged block is shown.
    void Load(const FileOps &source, std::string recordingPath);
    // A trip was opened: reads each recording's telemetry as Load does and
    // shows them joined on the trip's timeline (trip_telemetry.h); positions
    // are then the trip's. RecordingPath() is the first recording's.
    struct SlotRecording {
        int64_t startMs = -1; // on the trip's timeline, as the engine places it
        std::string path;     // its first channel file
    };
    void LoadTrip(const FileOps &source, const std::vector<SlotRecording> &recordings);
    // Shows `telemetry` (kept until the next Show or Forget) for `recordingPath`.
    void Show(std::unique_ptr<const CTextData> telemetry, std::string recordingPath);
    // Nothing plays any more (stopped, the source went, a recording was declined).
    void Forget() { Show(nullptr, {}); }
    // A position report; ignored while nothing plays.
    void Update(int64_t positionMs);

    const CTextData *Telemetry() const { return telemetry_.get(); }
    // The UTC moment of position 0 by the GPS fixes shown; of a trip, by the
    // fixes of its recording in `slot` (each recording's own, as their
    // places on the timeline need not follow the clock to the millisecond),
    // else of the first with a valid fix. None without one.
    std::optional<int64_t> GpsUtcAtZero(int slot = 0) const;
    const std::string &RecordingPath() const { return recordingPath_; }

private:
    std::vector<TelemetryView *> views_;
    std::unique_ptr<const CTextData> telemetry_;
    std::string recordingPath_;
    std::vector<std::optional<int64_t>> gpsUtcAtZero_; // by slot
};

} // namespace dashview
