// A GPS fix for the map tests.
#pragma once

#include "text_data.h"

namespace testfix {

inline dashview::CGPSData Fix(int32_t t, char status, double lat, double lon) {
    dashview::CGPSData f;
    f.timeMs = t;
    f.status = status;
    f.latitude = lat;
    f.longitude = lon;
    return f;
}

} // namespace testfix
