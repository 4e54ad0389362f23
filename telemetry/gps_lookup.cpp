#include "telemetry.h"

#include <cstddef>

namespace dashview {

const CGPSData *LookupGpsFix(const CTextData &textData, int64_t positionMs) {
    // Truncating division, as the views compute the second index themselves.
    int64_t index = positionMs / 1000;
    if (index < 0 || uint64_t(index) >= textData.gpsFixes.size())
        return nullptr;
    const CGPSData &fix = textData.gpsFixes[std::size_t(index)];
    int64_t distance = positionMs - fix.timeMs;
    if (distance <= -500 || distance >= 500 || !fix.IsValid())
        return nullptr;
    return &fix;
}

} // namespace dashview
