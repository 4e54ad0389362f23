// Marks under a slider's track (the moments of a trip's event recordings and
// incidents): where each is drawn and which one a click meets. Plain
// arithmetic over the slider's geometry, so it can be checked without a
// window.
#pragma once

#include "slider_math.h"

#include <QRgb>

#include <optional>
#include <vector>

namespace dashview {

enum class SliderMarkKind { EventRecording, Incident };

struct SliderMark {
    int position = 0; // in the slider's range (a playback position in ms)
    SliderMarkKind kind = SliderMarkKind::Incident;
};

inline constexpr QRgb kSliderEventRecordingColour = qRgb(177, 140, 255);
inline constexpr QRgb kSliderIncidentColour = qRgb(255, 79, 216);
// A range marked for export.
inline constexpr QRgb kSliderSpanColour = qRgb(64, 200, 255);

inline constexpr int kMarkWidth = 5;      // pixels, centred on the mark's x
inline constexpr int kMarkBandHeight = 6; // the bottom rows of the control
inline constexpr int kMarkReach = 4;      // a click this far from a mark's x meets it

// The marks inside the range, each with its x (the thumb centre's for its
// position), in drawing order: event recordings first, incidents over them.
struct PlacedMark {
    int x;
    size_t index; // into the marks given
};
std::vector<PlacedMark> PlaceMarks(const SliderGeometry &g, const std::vector<SliderMark> &marks);

// The mark a click at x meets: the nearest within kMarkReach; on a tie the one
// drawn on top. Its index into the marks given, or none.
std::optional<size_t> MarkAt(const SliderGeometry &g, const std::vector<SliderMark> &marks, int x);

} // namespace dashview
