/*
 * Scales FFmpeg's relative microsecond timer to the seconds MediaClock adds to its drift.
 */
#include "media_clock.h"

extern "C" {
#include <libavutil/time.h>
}

namespace dashview {

double now_seconds() {
    return double(av_gettime_relative()) / 1000000.0;
}

} // namespace dashview
