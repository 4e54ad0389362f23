#include "wheel_clock.h"

#include "pane_geometry.h"

#include <chrono>

namespace dashview {
namespace {

// Milliseconds since boot, like the tick count the 500 ms rule was made for:
// the first notch after start-up is never dropped.
qint64 SystemTicks() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct WheelClock {
    std::function<qint64()> ticks = SystemTicks;
    WheelDebounce debounce;
};

WheelClock &Clock() {
    static WheelClock clock;
    return clock;
}

} // namespace

bool AcceptWheelNotch() {
    WheelClock &c = Clock();
    return c.debounce.Accept(c.ticks());
}

void SetWheelTickSource(std::function<qint64()> ms) {
    WheelClock &c = Clock();
    c.ticks = ms ? std::move(ms) : SystemTicks;
    c.debounce = WheelDebounce{};
}

} // namespace dashview
