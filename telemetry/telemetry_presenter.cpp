#include "telemetry_presenter.h"

#include <utility>

namespace dashview {

void TelemetryPresenter::Show(const CTextData *telemetry, std::string recordingPath) {
    // Always every view, even for the same address: the engine may put the
    // next recording's telemetry where the last one's was.
    telemetry_ = telemetry;
    recordingPath_ = std::move(recordingPath);
    for (TelemetryView *view : views_)
        view->ShowTelemetry(telemetry);
}

void TelemetryPresenter::Update(int64_t positionMs) {
    if (!telemetry_)
        return;
    for (TelemetryView *view : views_)
        view->ShowPosition(positionMs);
}

} // namespace dashview
