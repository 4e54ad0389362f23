// The one wheel debounce all panes share, and the clock it reads.
#pragma once

#include <QtGlobal>

#include <functional>

namespace dashview {

// True when a wheel notch arriving now may zoom (see WheelDebounce).
bool AcceptWheelNotch();

// Replaces the clock (milliseconds, never decreasing); an empty function
// restores the monotonic system clock. Either way the debounce starts afresh,
// so a test's clock need not continue an earlier one.
void SetWheelTickSource(std::function<qint64()> ms);

} // namespace dashview
