/*
 * Empties a telemetry object so that it can be filled afresh.
 */
#include "text_data.h"

namespace dashview {

void CTextData::Clear() {
    accSamples.clear();
    gpsFixes.clear();
    accTime = TimeBase{};
    gpsTime = TimeBase{};
}

} // namespace dashview
